#include "update/firmware_files.h"

#include <cstring>

#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "platform/platform.h"
#include "update/image_file.h"
#include "update/update_messages.h"

namespace hlx {

namespace {

// The two 8-character match fields of the drive information block.
constexpr std::size_t DRIVE_INFO_MATCH1_OFFSET = 16;
constexpr std::size_t DRIVE_INFO_MATCH2_OFFSET = 24;

// A header field of an image held in memory, as the check compares it; the image reaches past the header.
std::string HeaderField(std::span<const std::uint8_t> image, std::uint32_t offset, std::uint32_t length) {
  return TerminatedText(image.data() + offset, length);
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

DriveMatchFields DriveMatchFieldsOf(const std::uint8_t* driveInfo) {
  return {TerminatedText(driveInfo + DRIVE_INFO_MATCH1_OFFSET, IMAGE_MATCH_LENGTH),
          TerminatedText(driveInfo + DRIVE_INFO_MATCH2_OFFSET, IMAGE_MATCH_LENGTH)};
}

bool ImageFitsDrive(std::span<const std::uint8_t> image, std::uint32_t imageSize, const DriveMatchFields& drive) {
  // Too short for the header, or for the data that the transfer sends: never compare bytes not read.
  if (image.size() < IMAGE_HEADER_END || image.size() < imageSize) return false;
  // Compared in this order; the first difference refuses the image.
  return drive.match1 == HeaderField(image, IMAGE_MATCH1_OFFSET, IMAGE_MATCH_LENGTH) &&
         drive.match2 == HeaderField(image, IMAGE_MATCH2_OFFSET, IMAGE_MATCH_LENGTH) &&
         TerminatedText(REQUIRED_IMAGE_DATE, IMAGE_DATE_LENGTH) == HeaderField(image, IMAGE_DATE_OFFSET, IMAGE_DATE_LENGTH) &&
         TerminatedText(DRIVE_IDENTITY, IMAGE_IDENTITY_LENGTH) ==
             HeaderField(image, IMAGE_IDENTITY_OFFSET, IMAGE_IDENTITY_LENGTH);
}

bool ImageWasRead(const FirmwareImage& image, JobOwner& owner) {
  if (!image.IsRead()) ShowFileOpenError(owner, image.Path());
  return image.IsRead();
}

bool CheckImageHeaders(JobOwner& owner, const FirmwareImage& main, const FirmwareImage& loader) {
  return CheckImageHeaders(owner, main.Bytes(), loader.Bytes());
}

bool CheckImageHeaders(JobOwner& owner, std::span<const std::uint8_t> main, std::span<const std::uint8_t> loader) {
  if (!ScsiReadBuffer(BUFFER_DRIVE_INFO, READ_BUFFER_MODE_DATA, 0, DRIVE_INFO_LENGTH)) {
    ShowCommandFailure(owner);
    return false;
  }
  const DriveMatchFields drive = DriveMatchFieldsOf(ReadBuffer);
  // The main image first: the loader is not judged when the main image does not belong to the drive.
  if (!ImageFitsDrive(main, MAIN_IMAGE_SIZE, drive) || !ImageFitsDrive(loader, LOADER_IMAGE_SIZE, drive)) {
    ShowIncompatibleImage(owner);
    return false;
  }
  return true;
}

}  // namespace hlx
