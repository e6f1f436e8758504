#pragma once
// One firmware image file, open for reading without sharing for as long as this object lives. Every read
// goes through the Files seam; the file is closed on every way out of the step that opened it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace hlx {

class ImageFile {
 public:
  explicit ImageFile(const std::string& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return file_ != platform::NO_FILE; }
  // Reads `length` bytes at `offset`; false unless all of them arrived, so a caller never uses bytes
  // that were not read.
  bool ReadExactly(std::uint64_t offset, void* buffer, std::size_t length);
  // Whether the file holds at least `size` bytes (its last required byte can be read).
  bool HoldsAtLeast(std::uint64_t size);

 private:
  platform::FileRef file_ = platform::NO_FILE;
};

}  // namespace hlx
