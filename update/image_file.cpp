#include "update/image_file.h"

#include <utility>

#include "platform/platform.h"

namespace hlx {

ImageFile::ImageFile(const std::string& path) : file_(platform::Seams().files->OpenExclusive(path)) {}

ImageFile::~ImageFile() {
  if (IsOpen()) platform::Seams().files->Close(file_);
}

bool ImageFile::ReadStart(std::size_t size, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!IsOpen()) return false;
  bytes.resize(size);
  // One read of the whole size: the seam reads on until the end of the file, so fewer bytes mean a
  // shorter file, never a read cut short on the way.
  const std::int64_t count = platform::Seams().files->ReadAt(file_, 0, bytes.data(), size);
  if (count < 0 || static_cast<std::uint64_t>(count) > size) {
    bytes.clear();
    return false;
  }
  bytes.resize(static_cast<std::size_t>(count));
  return true;
}

FirmwareImage::FirmwareImage(std::string path, std::uint32_t size) : path_(std::move(path)), file_(path_) {
  read_ = file_.ReadStart(size, bytes_);
}

}  // namespace hlx
