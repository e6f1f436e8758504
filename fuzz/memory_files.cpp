#include "fuzz/memory_files.h"

#include <algorithm>
#include <cstring>

#include "fuzz/scripted_drive.h"

namespace hlx::fuzz {

void MemoryFiles::Put(const std::string& path, std::vector<std::uint8_t> bytes, std::size_t length) {
  const std::size_t total = std::max(length, bytes.size());
  files_[path] = File{std::move(bytes), total};
}

platform::FileRef MemoryFiles::OpenExclusive(const std::string& path) {
  const auto file = files_.find(path);
  if (file == files_.end()) return platform::NO_FILE;
  // A file is opened without sharing: a second opener is refused while it is open.
  for (const auto& [ref, open] : open_) {
    if (open == &file->second) return platform::NO_FILE;
  }
  open_[next_] = &file->second;
  return next_++;
}

std::int64_t MemoryFiles::ReadAt(platform::FileRef file, std::uint64_t offset, void* buffer, std::size_t length) {
  const auto open = open_.find(file);
  Require(open != open_.end(), "read from a file that is not open");
  const File& content = *open->second;
  // A read fails now and then, as the input says; one that succeeds reads on to the end of the file.
  if (input_ != nullptr && input_->remaining_bytes() > 0 && input_->ConsumeIntegralInRange(1, READ_FAILS_ONE_IN) == 1) {
    ++failedReads_;
    return -1;
  }
  const std::size_t count = offset < content.length ? std::min<std::size_t>(length, content.length - offset) : 0;
  auto* target = static_cast<std::uint8_t*>(buffer);
  const std::size_t spelled = offset < content.start.size() ? std::min(count, content.start.size() - offset) : 0;
  if (spelled > 0) std::memcpy(target, content.start.data() + offset, spelled);
  if (count > spelled) std::memset(target + spelled, 0, count - spelled);
  return static_cast<std::int64_t>(count);
}

void MemoryFiles::Close(platform::FileRef file) {
  Require(open_.erase(file) == 1, "closed a file that is not open");
}

}  // namespace hlx::fuzz
