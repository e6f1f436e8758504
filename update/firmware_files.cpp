#include "update/firmware_files.h"

#include <array>
#include <cstring>

#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "platform/platform.h"
#include "update/image_file.h"
#include "update/job_worker.h"
#include "update/update_messages.h"

namespace hlx {

namespace {

// The two 8-character match fields of the drive information block.
constexpr std::size_t DRIVE_INFO_MATCH1_OFFSET = 16;
constexpr std::size_t DRIVE_INFO_MATCH2_OFFSET = 24;

// The header fields that tie an image to the drive, as read from one file.
struct ImageHeader {
  std::string match1;
  std::string match2;
  std::string date;
  std::string identity;
};

// The drive's side of the comparison: its two match fields.
struct DriveMatchFields {
  std::string match1;
  std::string match2;
};

bool ReadField(ImageFile& file, std::uint32_t offset, std::uint32_t length, std::string& text) {
  std::array<char, IMAGE_IDENTITY_LENGTH> field{};
  static_assert(IMAGE_IDENTITY_LENGTH >= IMAGE_MATCH_LENGTH && IMAGE_IDENTITY_LENGTH >= IMAGE_DATE_LENGTH);
  if (!file.ReadExactly(offset, field.data(), length)) return false;
  text = TerminatedText(field.data(), length);
  return true;
}

// Reads the header fields; false when the file is too short to hold them.
bool ReadImageHeader(ImageFile& file, ImageHeader& header) {
  return ReadField(file, IMAGE_MATCH1_OFFSET, IMAGE_MATCH_LENGTH, header.match1) &&
         ReadField(file, IMAGE_MATCH2_OFFSET, IMAGE_MATCH_LENGTH, header.match2) &&
         ReadField(file, IMAGE_DATE_OFFSET, IMAGE_DATE_LENGTH, header.date) &&
         ReadField(file, IMAGE_IDENTITY_OFFSET, IMAGE_IDENTITY_LENGTH, header.identity);
}

bool HeaderMatchesDrive(const ImageHeader& header, const DriveMatchFields& drive) {
  return drive.match1 == header.match1 && drive.match2 == header.match2 &&
         TerminatedText(REQUIRED_IMAGE_DATE, IMAGE_DATE_LENGTH) == header.date &&
         TerminatedText(DRIVE_IDENTITY, IMAGE_IDENTITY_LENGTH) == header.identity;
}

enum class ImageVerdict { Missing, Incompatible, Compatible };

// Opens the image only for the moment of the check. A file too short to hold its header or the image
// data that the transfer sends is refused before any byte of it goes to the drive.
ImageVerdict JudgeImage(const std::string& path, std::uint32_t imageSize, const DriveMatchFields& drive) {
  ImageFile file(path);
  if (!file.IsOpen()) return ImageVerdict::Missing;
  ImageHeader header;
  if (!ReadImageHeader(file, header) || !file.HoldsAtLeast(imageSize)) return ImageVerdict::Incompatible;
  return HeaderMatchesDrive(header, drive) ? ImageVerdict::Compatible : ImageVerdict::Incompatible;
}

}  // namespace

std::string TerminatedText(const char* field, std::size_t length) {
  const void* zero = std::memchr(field, 0, length);
  return std::string(field, zero != nullptr ? static_cast<const char*>(zero) : field + length);
}

std::string TerminatedText(const std::uint8_t* field, std::size_t length) {
  return TerminatedText(reinterpret_cast<const char*>(field), length);
}

bool LocateMainImage(std::string& path) {
  platform::Files& files = *platform::Seams().files;
  path = files.CurrentDirectory() + files.DirectorySeparator() + MAIN_IMAGE_NAME;
  return ImageFile(path).IsOpen();
}

std::string LoaderPathFor(const std::string& mainPath) {
  std::string loaderPath = mainPath;
  if (loaderPath.size() >= LOADER_MARK_FROM_END) loaderPath[loaderPath.size() - LOADER_MARK_FROM_END] = LOADER_MARK;
  return loaderPath;
}

bool CheckImageHeaders(JobOwner& owner) {
  if (!ScsiReadBuffer(BUFFER_DRIVE_INFO, READ_BUFFER_MODE_DATA, 0, DRIVE_INFO_LENGTH)) {
    ShowCommandFailure(owner);
    return false;
  }
  const DriveMatchFields drive{TerminatedText(ReadBuffer + DRIVE_INFO_MATCH1_OFFSET, IMAGE_MATCH_LENGTH),
                               TerminatedText(ReadBuffer + DRIVE_INFO_MATCH2_OFFSET, IMAGE_MATCH_LENGTH)};
  struct ImageToCheck {
    const std::string& path;
    std::uint32_t size;
  };
  const ImageToCheck images[] = {{MainImagePath, MAIN_IMAGE_SIZE}, {LoaderImagePath, LOADER_IMAGE_SIZE}};
  for (const ImageToCheck& image : images) {
    switch (JudgeImage(image.path, image.size, drive)) {
      case ImageVerdict::Missing:
        return false;  // the owner reports the failed update
      case ImageVerdict::Incompatible:
        ShowIncompatibleImage(owner);
        return false;
      case ImageVerdict::Compatible:
        break;
    }
  }
  return true;
}

}  // namespace hlx
