#pragma once
// Image files held in memory behind the files seam, so that a fuzz target hands its bytes to code that
// reads files without touching the disk. Its reads may fail, as the input decides.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

namespace hlx::fuzz {

// One read in this many fails.
inline constexpr int READ_FAILS_ONE_IN = 8;

class MemoryFiles final : public platform::Files {
 public:
  // `input` (optional) decides, read by read, whether a read fails.
  explicit MemoryFiles(FuzzedDataProvider* input = nullptr) : input_(input) {}

  // A file of `length` bytes (at least as many as `bytes`) that starts with `bytes`, zeros after them; a
  // long file costs no memory of its own.
  void Put(const std::string& path, std::vector<std::uint8_t> bytes, std::size_t length);
  void Put(const std::string& path, std::vector<std::uint8_t> bytes) { Put(path, bytes, bytes.size()); }

  platform::FileRef OpenExclusive(const std::string& path) override;
  std::int64_t ReadAt(platform::FileRef file, std::uint64_t offset, void* buffer, std::size_t length) override;
  void Close(platform::FileRef file) override;
  std::string CurrentDirectory() override { return "/images"; }
  char DirectorySeparator() const override { return '/'; }

  int OpenFiles() const { return static_cast<int>(open_.size()); }
  int FailedReads() const { return failedReads_; }

 private:
  FuzzedDataProvider* input_;
  struct File {
    std::vector<std::uint8_t> start;
    std::size_t length = 0;
  };
  std::map<std::string, File> files_;
  std::map<platform::FileRef, const File*> open_;
  platform::FileRef next_ = 1;
  int failedReads_ = 0;
};

}  // namespace hlx::fuzz
