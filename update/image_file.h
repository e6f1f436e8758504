#pragma once
// One firmware image file, open for reading without sharing for as long as this object lives. Every read
// goes through the Files seam; the file is closed on every way out of the step that opened it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace hlx {

class ImageFile {
 public:
  explicit ImageFile(const std::string& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return file_ != platform::NO_FILE; }
  // Reads the first `size` bytes of the file into `bytes`, or all of it when it is shorter; false when the
  // file is not open or a read fails. Bytes beyond `size` are never read.
  bool ReadStart(std::size_t size, std::vector<std::uint8_t>& bytes);

 private:
  platform::FileRef file_ = platform::NO_FILE;
};

// A firmware image as the update uses it: its file opened without sharing and kept open while this object
// lives, and its first `size` bytes read once, when the object is made. The header check and the transfer
// both work on these bytes, so what is checked is what is sent, whatever happens to the file meanwhile.
class FirmwareImage {
 public:
  FirmwareImage(std::string path, std::uint32_t size);

  // Whether the file opened and its bytes were read: false for a missing file, one that another opener
  // holds, one that is not a regular file, and one whose read failed.
  bool IsRead() const { return read_; }
  // The bytes from the start of the file: `size` of them, or fewer when the file is shorter.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // Hands the bytes over to a holder that outlives this image (the file closes with the image).
  std::vector<std::uint8_t> ReleaseBytes() { return std::move(bytes_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  ImageFile file_;
  std::vector<std::uint8_t> bytes_;
  bool read_ = false;
};

}  // namespace hlx
