#pragma once
// The command log for support cases (--log FILE): every request sent to a drive, real or simulated, as
// it completes, one line each, appended to a file:
//
//   2026-12-13T07:25:01.123456Z E 3b 05 f0 00 01 00 00 01 00 00 00 00 out 256 status=02 sense=03-0c-00 error=0 duration_us=1234
//
// wall-clock time (UTC, microseconds), the drive letter, the 12 command bytes, the direction, the transfer
// length, the SCSI status, the sense key-ASC-ASCQ (00-00-00 when the drive sent none), the system's error
// code for a request that never reached the drive (0 when it did) and how long the request took. It sits
// on the pass-through seam, under every retry, so a retried request shows twice, as it happened.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/forwarding_volumes.h"

namespace hlx::platform {

// One completed request, as the log line shows it.
struct LoggedCommand {
  std::chrono::system_clock::time_point completed;
  char letter = '?';
  const PassThroughRequestBlock* block = nullptr;  // after the request: status and sense written back
  std::uint32_t error = PASSTHROUGH_OK;
  std::chrono::microseconds duration{0};
};

std::string FormatLoggedCommand(const LoggedCommand& command);

class CommandLog final : public ForwardingVolumes {
 public:
  // The log appending to `path` over `inner`; null, with `failure` saying why, when the file cannot be
  // opened for appending.
  static std::unique_ptr<CommandLog> Open(const std::string& path, PassThroughVolumes& inner, std::string& failure);
  ~CommandLog() override;

  VolumeRef Open(char letter) override;
  void Close(VolumeRef volume) override;
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) override;

 private:
  CommandLog(std::FILE* file, PassThroughVolumes& inner) : ForwardingVolumes(inner), file_(file) {}
  char LetterOf(VolumeRef volume);
  void Append(const std::string& line);

  std::FILE* file_;
  std::mutex mutex_;                     // the letters and the file: requests may come from any thread
  std::map<VolumeRef, char> letters_;    // guarded by mutex_
};

}  // namespace hlx::platform
