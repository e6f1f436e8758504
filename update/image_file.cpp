#include "update/image_file.h"

#include "platform/platform.h"

namespace hlx {

ImageFile::ImageFile(const std::string& path) : file_(platform::Seams().files->OpenExclusive(path)) {}

ImageFile::~ImageFile() {
  if (IsOpen()) platform::Seams().files->Close(file_);
}

bool ImageFile::ReadExactly(std::uint64_t offset, void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  const std::int64_t count = platform::Seams().files->ReadAt(file_, offset, buffer, length);
  return count >= 0 && static_cast<std::uint64_t>(count) == length;
}

bool ImageFile::HoldsAtLeast(std::uint64_t size) {
  if (size == 0) return IsOpen();
  std::uint8_t lastByte = 0;
  return ReadExactly(size - 1, &lastByte, sizeof lastByte);
}

}  // namespace hlx
