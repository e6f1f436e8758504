#include "platform/linux/sg_passthrough.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/linux/descriptor_ref.h"
#include "platform/linux/sg_io_translation.h"

namespace hlx::platform {

namespace {

constexpr char FIRST_MAPPED_LETTER = 'C';
constexpr char LAST_LETTER = 'Z';
constexpr char FIRST_LETTER = 'A';
constexpr const char* OPTICAL_NODE_PREFIX = "/dev/sr";
constexpr const char* OVERRIDE_PREFIX = "HLX_DEVICE_";

// O_NONBLOCK lets the node open without a medium in the drive.
constexpr int READ_WRITE_FLAGS = O_RDWR | O_NONBLOCK | O_CLOEXEC;
constexpr int READ_ONLY_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

bool IsDriveLetter(char letter) { return letter >= FIRST_LETTER && letter <= LAST_LETTER; }

// Write access refused, but reading may still be allowed (a read-only group permission, a drive that
// the kernel treats as read-only).
bool IsWriteRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

int OpenNode(const std::string& path) {
  int descriptor = ::open(path.c_str(), READ_WRITE_FLAGS);
  if (descriptor < 0 && IsWriteRefusal(errno)) descriptor = ::open(path.c_str(), READ_ONLY_FLAGS);
  return descriptor;
}

}  // namespace

std::string DeviceOverrideVariable(char letter) { return std::string(OVERRIDE_PREFIX) + letter; }

std::string DevicePathForLetter(char letter, const char* overridePath) {
  if (!IsDriveLetter(letter)) return {};
  if (overridePath != nullptr && *overridePath != '\0') return overridePath;
  if (letter < FIRST_MAPPED_LETTER) return {};
  return OPTICAL_NODE_PREFIX + std::to_string(letter - FIRST_MAPPED_LETTER);
}

VolumeRef SgPassThroughVolumes::Open(char letter) {
  const std::string variable = DeviceOverrideVariable(letter);
  const std::string path = DevicePathForLetter(letter, std::getenv(variable.c_str()));
  if (path.empty()) return NO_VOLUME;
  const int descriptor = OpenNode(path);
  return descriptor < 0 ? NO_VOLUME : RefFromDescriptor(descriptor);
}

void SgPassThroughVolumes::Close(VolumeRef volume) {
  if (volume != NO_VOLUME) ::close(DescriptorFromRef(volume));
}

std::uint32_t SgPassThroughVolumes::Execute(VolumeRef volume, PassThroughRequestBlock& block) {
  if (volume == NO_VOLUME) return PASSTHROUGH_ERROR_INVALID_HANDLE;
  if (!sg::FitsSgIo(block.Sptd)) return PASSTHROUGH_ERROR_GEN_FAILURE;
  sg_io_hdr_t header = sg::SgIoHeaderFor(block);
  if (::ioctl(DescriptorFromRef(volume), SG_IO, &header) < 0) return sg::PassThroughErrorFromErrno(errno);
  return sg::CompleteFromSgIo(header, block);
}

namespace {
constexpr char EFFECTIVE_CAPABILITIES_LABEL[] = "CapEff:";
constexpr unsigned CAP_SYS_RAWIO_BIT = 17;
constexpr char PROCESS_STATUS_FILE[] = "/proc/self/status";
}  // namespace

bool EffectiveCapabilitiesAllowRawIo(const std::string& statusText) {
  std::istringstream lines(statusText);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(EFFECTIVE_CAPABILITIES_LABEL, 0) != 0) continue;
    const unsigned long long mask = std::strtoull(line.c_str() + sizeof EFFECTIVE_CAPABILITIES_LABEL - 1, nullptr, 16);
    return (mask >> CAP_SYS_RAWIO_BIT) & 1U;
  }
  return false;
}

bool SgPassThroughVolumes::CanWriteFirmware() {
  if (::geteuid() == 0) return true;
  std::ifstream status(PROCESS_STATUS_FILE);
  std::ostringstream text;
  text << status.rdbuf();
  return EffectiveCapabilitiesAllowRawIo(text.str());
}

}  // namespace hlx::platform
