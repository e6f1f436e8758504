#pragma once
// Files on Linux. "No sharing" is kept with an exclusive flock on the open file: a second open through
// this seam, in this process or another, is refused while the first is open. The lock is advisory, so
// programs that do not use flock can still open the file; the updater only needs to keep its own copies
// (and cooperating tools) from reading a half-written image.

#include "platform/files.h"

namespace hlx::platform {

class PosixFiles final : public Files {
 public:
  FileRef OpenExclusive(const std::string& path) override;
  std::int64_t ReadAt(FileRef file, std::uint64_t offset, void* buffer, std::size_t length) override;
  void Close(FileRef file) override;
  std::string CurrentDirectory() override;
  char DirectorySeparator() const override { return '/'; }
};

}  // namespace hlx::platform
