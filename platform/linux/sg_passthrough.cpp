#include "platform/linux/sg_passthrough.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/linux/descriptor_ref.h"
#include "platform/linux/exclusive_node.h"
#include "platform/linux/sg_io_translation.h"
#include "platform/linux/standard_error.h"
#include "platform/own_text.h"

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

constexpr OwnText NODE_REFUSED{
    "permission denied: this user may not open the drive's node (try a member of its group, or root)",
    "アクセスが拒否されました: このユーザーはドライブのノードを開けません (そのグループのメンバーか root で実行してください)"};
constexpr OwnText NODE_NOT_OPENED{"cannot open it", "開けません"};
constexpr char REASON_SEPARATOR[] = ": ";

bool IsPermissionRefusal(int error) { return error == EACCES || error == EPERM; }

// Why a node does not open, in plain words.
std::string ReasonNodeRefused(int error) {
  if (IsPermissionRefusal(error)) return InUserLanguage(NODE_REFUSED);
  return InUserLanguage(NODE_NOT_OPENED) + REASON_SEPARATOR + std::strerror(error);
}

bool IsDriveLetter(char letter) { return letter >= FIRST_LETTER && letter <= LAST_LETTER; }

// Write access refused, but reading may still be allowed (a read-only group permission, a drive that
// the kernel treats as read-only).
bool IsWriteRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

struct OpenedNode {
  int descriptor = -1;
  int flags = 0;
};

OpenedNode OpenNodeForUpdate(const std::string& path) {
  OpenedNode node{::open(path.c_str(), READ_WRITE_FLAGS), READ_WRITE_FLAGS};
  if (node.descriptor < 0 && IsWriteRefusal(errno)) node = {::open(path.c_str(), READ_ONLY_FLAGS), READ_ONLY_FLAGS};
  return node;
}

}  // namespace

int KernelSgIo(int descriptor, sg_io_hdr_t& header) { return ::ioctl(descriptor, SG_IO, &header) < 0 ? errno : 0; }

SgPassThroughVolumes::SgPassThroughVolumes(SgIoCall sgIo) : sgIo_(std::move(sgIo)) {}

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
  const OpenedNode node = OpenNodeForUpdate(path);
  if (node.descriptor < 0) {
    const int error = errno;
    // A node that the user named must open: whatever keeps it shut is said. Of the nodes that the
    // letters stand for, only those that exist and are refused are worth a word.
    const char* named = std::getenv(variable.c_str());
    if (named != nullptr && *named != '\0') {
      ReportRefusedNode(path, variable + "=" + path + REASON_SEPARATOR + ReasonNodeRefused(error));
    } else if (IsPermissionRefusal(error)) {
      ReportRefusedNode(path, path + REASON_SEPARATOR + ReasonNodeRefused(error));
    }
    return NO_VOLUME;
  }
  std::lock_guard lock(mutex_);
  nodes_[node.descriptor] = OpenNode{path, node.flags};
  return RefFromDescriptor(node.descriptor);
}

std::string SgPassThroughVolumes::NodeName(char letter) {
  return DevicePathForLetter(letter, std::getenv(DeviceOverrideVariable(letter).c_str()));
}

void SgPassThroughVolumes::ReportRefusedNode(const std::string& path, const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    if (!refusedNodes_.insert(path).second) return;
  }
  ReportOnStandardError(line);
}

void SgPassThroughVolumes::Close(VolumeRef volume) {
  if (volume == NO_VOLUME) return;
  const int descriptor = DescriptorFromRef(volume);
  {
    std::lock_guard lock(mutex_);
    const auto node = nodes_.find(descriptor);
    if (node != nodes_.end() && node->second.exclusive >= 0) ::close(node->second.exclusive);
    nodes_.erase(descriptor);
  }
  ::close(descriptor);
}

bool SgPassThroughVolumes::HoldExclusive(VolumeRef volume) {
  if (volume == NO_VOLUME) return false;
  const int descriptor = DescriptorFromRef(volume);
  const ExclusiveHold hold = HoldNodeExclusively(descriptor);
  if (!hold.held) {
    ReportOnStandardError(DriveInUseLine(hold));
    return false;
  }
  std::lock_guard lock(mutex_);
  int& exclusive = nodes_[descriptor].exclusive;
  if (exclusive >= 0) ::close(exclusive);
  exclusive = hold.descriptor;
  return true;
}

std::uint32_t SgPassThroughVolumes::Execute(VolumeRef volume, PassThroughRequestBlock& block) {
  if (volume == NO_VOLUME) return PASSTHROUGH_ERROR_INVALID_HANDLE;
  if (!sg::FitsSgIo(block.Sptd)) return PASSTHROUGH_ERROR_GEN_FAILURE;
  sg_io_hdr_t header = sg::SgIoHeaderFor(block);
  const int descriptor = DescriptorFromRef(volume);
  if (const int error = sgIo_(descriptor, header); error != 0) {
    // The request is lost either way; a device that went away is looked for again at its node.
    if (sg::DeviceNodeGone(error)) ReopenNode(descriptor);
    return sg::PassThroughErrorFromErrno(error);
  }
  return sg::CompleteFromSgIo(header, block);
}

// Opens the node again and puts the fresh open in place of the old one under the same descriptor, so the
// volume reference that the drive layer holds stays valid. A node that is not back yet leaves the old
// descriptor as it was: the next request fails the same way and tries again.
void SgPassThroughVolumes::ReopenNode(int descriptor) {
  std::lock_guard lock(mutex_);
  const auto node = nodes_.find(descriptor);
  if (node == nodes_.end()) return;
  const int fresh = ::open(node->second.path.c_str(), node->second.flags);
  if (fresh < 0) return;
  ::dup3(fresh, descriptor, O_CLOEXEC);
  ::close(fresh);
  // A claim of the device that went away holds nothing: the device that came back is claimed instead.
  if (node->second.exclusive >= 0) {
    ::close(node->second.exclusive);
    node->second.exclusive = HoldNodeExclusively(descriptor).descriptor;
  }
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
