#pragma once
// Test support for the Linux pass-through backend: a kernel whose SG_IO answers from a script and records
// every call, a device node stood in for by a temporary file that can vanish and come back as a new
// node, and the variable that points a drive letter at such a node.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/sg_passthrough.h"

namespace hlx::test_support {

// One answer of the scripted kernel: a refusal (`error`, an errno value), or a request carried out with
// the given host status, SCSI status and sense bytes.
struct SgIoAnswer {
  int error = 0;
  unsigned short host = 0;
  unsigned char status = 0;
  std::vector<std::uint8_t> sense;

  static SgIoAnswer Refused(int errorNumber) {
    SgIoAnswer answer;
    answer.error = errorNumber;
    return answer;
  }
  static SgIoAnswer Done(unsigned short hostStatus, unsigned char scsiStatus = 0, std::vector<std::uint8_t> senseBytes = {}) {
    SgIoAnswer answer;
    answer.host = hostStatus;
    answer.status = scsiStatus;
    answer.sense = std::move(senseBytes);
    return answer;
  }
};

// One SG_IO call as the kernel received it.
struct SgIoCallRecord {
  int descriptor = -1;
  ino_t node = 0;  // the inode behind the descriptor at the time of the call
  std::vector<std::uint8_t> cdb;
  int direction = 0;
  unsigned length = 0;
};

class ScriptedSgIo {
 public:
  // Answers for the next calls, one each; once they run out every call completes with GOOD status.
  void Queue(std::initializer_list<SgIoAnswer> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }
  std::vector<SgIoCallRecord> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  platform::SgIoCall Call() {
    return [this](int descriptor, sg_io_hdr_t& header) { return Answer(descriptor, header); };
  }

 private:
  int Answer(int descriptor, sg_io_hdr_t& header) {
    std::lock_guard lock(mutex_);
    SgIoCallRecord record;
    record.descriptor = descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0) record.node = status.st_ino;
    record.cdb.assign(header.cmdp, header.cmdp + header.cmd_len);
    record.direction = header.dxfer_direction;
    record.length = header.dxfer_len;
    calls_.push_back(record);

    SgIoAnswer answer;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (answer.error != 0) return answer.error;
    header.host_status = answer.host;
    header.status = answer.status;
    const std::size_t senseBytes = std::min<std::size_t>(answer.sense.size(), header.mx_sb_len);
    if (senseBytes > 0) std::memcpy(header.sbp, answer.sense.data(), senseBytes);
    header.sb_len_wr = static_cast<unsigned char>(senseBytes);
    return 0;
  }

  mutable std::mutex mutex_;
  std::deque<SgIoAnswer> answers_;
  std::vector<SgIoCallRecord> calls_;
};

// A regular file that stands in for a device node. Replace() puts a new node at the same path, as a
// device that left the system and came back does; Remove() takes it away.
class TemporaryNode {
 public:
  TemporaryNode() {
    char path[] = "/tmp/hlx-node-XXXXXX";
    const int descriptor = ::mkstemp(path);
    EXPECT_GE(descriptor, 0);
    if (descriptor >= 0) ::close(descriptor);
    path_ = path;
  }
  ~TemporaryNode() { ::unlink(path_.c_str()); }
  TemporaryNode(const TemporaryNode&) = delete;
  TemporaryNode& operator=(const TemporaryNode&) = delete;

  const std::string& Path() const { return path_; }
  ino_t Inode() const {
    struct stat status {};
    return ::stat(path_.c_str(), &status) == 0 ? status.st_ino : 0;
  }
  // The new node is made beside the old one and moved over it, so its inode always differs.
  void Replace() {
    const std::string fresh = path_ + ".new";
    const int descriptor = ::open(fresh.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    ASSERT_EQ(::rename(fresh.c_str(), path_.c_str()), 0);
  }
  void Remove() { ::unlink(path_.c_str()); }

 private:
  std::string path_;
};

// Sets HLX_DEVICE_<letter> for one test and removes it afterwards.
class DeviceOverride {
 public:
  DeviceOverride(char letter, const std::string& path) : variable_(platform::DeviceOverrideVariable(letter)) {
    ::setenv(variable_.c_str(), path.c_str(), 1);
  }
  ~DeviceOverride() { ::unsetenv(variable_.c_str()); }
  DeviceOverride(const DeviceOverride&) = delete;
  DeviceOverride& operator=(const DeviceOverride&) = delete;

 private:
  std::string variable_;
};

}  // namespace hlx::test_support
