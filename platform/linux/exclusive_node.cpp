#include "platform/linux/exclusive_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace hlx::platform {

namespace {

// Read-only is enough for a claim; no wait for a medium.
constexpr int EXCLUSIVE_FLAGS = O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC;
constexpr const char* OWN_DESCRIPTORS = "/proc/self/fd/";
constexpr const char* DEVICE_FOLDER = "/dev/";

// The block node of the SCSI device behind a character node, found in sysfs ("/sys/dev/char/M:m/device/
// block/<name>"); empty when there is none.
std::string BlockNodeOf(dev_t characterDevice) {
  const std::filesystem::path blocks = "/sys/dev/char/" + std::to_string(major(characterDevice)) + ":" +
                                       std::to_string(minor(characterDevice)) + "/device/block";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(blocks, error)) {
    return DEVICE_FOLDER + entry.path().filename().string();
  }
  return {};
}

// The name that the user knows the open node by.
std::string NameOf(int descriptor) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(OWN_DESCRIPTORS + std::to_string(descriptor), error);
  return error ? std::string() : target.string();
}

}  // namespace

ExclusiveHold HoldNodeExclusively(int volumeDescriptor) {
  struct stat status {};
  if (::fstat(volumeDescriptor, &status) != 0) return {false, -1, {}, std::strerror(errno)};
  std::string opened;  // what to open exclusively
  std::string node;    // what to call it
  if (S_ISBLK(status.st_mode)) {
    // The very node that the volume opened, whatever name it was reached by.
    opened = OWN_DESCRIPTORS + std::to_string(volumeDescriptor);
    node = NameOf(volumeDescriptor);
  } else if (S_ISCHR(status.st_mode)) {
    opened = node = BlockNodeOf(status.st_rdev);
  }
  if (opened.empty()) return {true, -1, {}, {}};
  const int descriptor = ::open(opened.c_str(), EXCLUSIVE_FLAGS);
  if (descriptor < 0) return {false, -1, node, std::strerror(errno)};
  return {true, descriptor, node, {}};
}

std::string DriveInUseLine(const ExclusiveHold& refused) {
  return "The drive " + refused.node + " cannot be kept for the update alone: " + refused.failure +
         " (mounted, or in use by another program). No firmware was written to it.";
}

}  // namespace hlx::platform
