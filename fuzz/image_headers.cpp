// The header check on image bytes held in memory: the drive's match fields from its drive information
// block, each image judged against them, and the whole check as the update runs it (the images read
// through the files seam, the block read from a drive that answers anything). An image is accepted only
// when every byte that the check compares was read and matches, and only as many bytes as the transfer
// sends are ever read; every refusal says why in exactly one box.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "drive/discovery.h"
#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "fuzz/memory_files.h"
#include "fuzz/scripted_drive.h"
#include "platform/platform.h"
#include "update/firmware_files.h"
#include "update/image_file.h"

namespace hlx::fuzz {
namespace {

// Image bytes beyond the header that the input spells out; the rest of a long image is zeros.
constexpr std::size_t MAX_SPELLED_BYTES = IMAGE_HEADER_END + 88;
constexpr char MAIN_PATH[] = "/images/S1007611.103";
constexpr char LOADER_PATH[] = "/images/S1007610.103";
constexpr std::uint32_t DRIVE_INFO_MATCH1_OFFSET = 16;
constexpr std::uint32_t DRIVE_INFO_MATCH2_OFFSET = 24;

// How long an image file is: as spelled, or padded to just below, at or beyond the size the transfer sends.
enum class ImageLength : std::uint8_t { AsSpelled, OneShort, Exact, Longer };
constexpr std::size_t LONGER_BY = 4096;

std::vector<std::uint8_t> Spelled(FuzzedDataProvider& input) {
  return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, MAX_SPELLED_BYTES));
}

// The length of an image file whose first bytes are `spelled`.
std::size_t FileLength(std::size_t spelled, std::uint32_t imageSize, ImageLength length) {
  switch (length) {
    case ImageLength::AsSpelled:
      break;
    case ImageLength::OneShort:
      return std::max<std::size_t>(spelled, imageSize - 1);
    case ImageLength::Exact:
      return std::max<std::size_t>(spelled, imageSize);
    case ImageLength::Longer:
      return std::max<std::size_t>(spelled, imageSize + LONGER_BY);
  }
  return spelled;
}

// Puts an image file of the length that the input picks.
void PutImage(FuzzedDataProvider& input, MemoryFiles& files, const char* path, std::vector<std::uint8_t> bytes,
              std::uint32_t imageSize) {
  const ImageLength length =
      input.PickValueInArray({ImageLength::AsSpelled, ImageLength::OneShort, ImageLength::Exact, ImageLength::Longer});
  const std::size_t fileLength = FileLength(bytes.size(), imageSize, length);
  files.Put(path, std::move(bytes), fileLength);
}

std::string Text(const std::uint8_t* bytes, std::size_t length) { return TerminatedText(bytes, length); }

DriveMatchFields CheckedMatchFields(const std::uint8_t* driveInfo) {
  const DriveMatchFields drive = DriveMatchFieldsOf(driveInfo);
  Require(drive.match1 == Text(driveInfo + DRIVE_INFO_MATCH1_OFFSET, IMAGE_MATCH_LENGTH) &&
              drive.match2 == Text(driveInfo + DRIVE_INFO_MATCH2_OFFSET, IMAGE_MATCH_LENGTH),
          "the drive's match fields are not bytes 16 to 31 of its block");
  return drive;
}

// The fit of one image, with what an accepted image must hold checked byte by byte.
bool CheckedFit(std::span<const std::uint8_t> image, std::uint32_t imageSize, const DriveMatchFields& drive) {
  const bool fits = ImageFitsDrive(image, imageSize, drive);
  // Bytes past both the header and the size the transfer sends never change the judgement.
  const std::size_t judged = std::max<std::size_t>(imageSize, IMAGE_HEADER_END);
  if (image.size() > judged) {
    Require(fits == ImageFitsDrive(image.first(judged), imageSize, drive),
            "bytes past the judged part changed the judgement");
  }
  if (!fits) return false;
  Require(image.size() >= imageSize && image.size() >= IMAGE_HEADER_END, "an image too short was accepted");
  const std::uint8_t* bytes = image.data();
  Require(Text(bytes + IMAGE_MATCH1_OFFSET, IMAGE_MATCH_LENGTH) == drive.match1 &&
              Text(bytes + IMAGE_MATCH2_OFFSET, IMAGE_MATCH_LENGTH) == drive.match2 &&
              Text(bytes + IMAGE_DATE_OFFSET, IMAGE_DATE_LENGTH) == REQUIRED_IMAGE_DATE &&
              Text(bytes + IMAGE_IDENTITY_OFFSET, IMAGE_IDENTITY_LENGTH) == DRIVE_IDENTITY,
          "an image whose header does not match was accepted");
  return true;
}

// The check as the update runs it: both images read whole once, then judged against the drive's block.
void CheckAsTheUpdateDoes(FuzzedDataProvider& input, MemoryFiles& files, ScriptedVolumes& volumes,
                          std::vector<std::uint8_t> mainBytes, std::vector<std::uint8_t> loaderBytes) {
  PutImage(input, files, MAIN_PATH, std::move(mainBytes), MAIN_IMAGE_SIZE);
  PutImage(input, files, LOADER_PATH, std::move(loaderBytes), LOADER_IMAGE_SIZE);
  DriveHandle = volumes.Open('E');

  CountingOwner owner;
  bool accepted = false;
  {
    const FirmwareImage main(MAIN_PATH, MAIN_IMAGE_SIZE);
    const FirmwareImage loader(LOADER_PATH, LOADER_IMAGE_SIZE);
    Require(main.Bytes().size() <= MAIN_IMAGE_SIZE && loader.Bytes().size() <= LOADER_IMAGE_SIZE,
            "more of an image was read than the transfer sends");
    if (ImageWasRead(main, owner) && ImageWasRead(loader, owner)) {
      accepted = CheckImageHeaders(owner, main, loader);
      if (accepted) {
        Require(LastStatus == platform::SS_COMP, "images accepted without the drive's block");
        const DriveMatchFields drive = CheckedMatchFields(ReadBuffer);
        Require(CheckedFit(main.Bytes(), MAIN_IMAGE_SIZE, drive), "a main image accepted that does not fit the drive");
        Require(CheckedFit(loader.Bytes(), LOADER_IMAGE_SIZE, drive), "a loader accepted that does not fit the drive");
      }
    }
  }
  Require(owner.boxes == (accepted ? 0 : 1), "a refusal without exactly one box, or an acceptance with one");
  Require(files.OpenFiles() == 0, "an image file was left open");
  CloseDriveHandle();
}

}  // namespace
}  // namespace hlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hlx;
  FuzzedDataProvider input(data, size);
  fuzz::MemoryFiles files(&input);
  fuzz::ScriptedSystem system(input, &files);
  AccessMethod = ACCESS_PASSTHROUGH;

  // The judgement on its own, on an exactly sized copy of the block and of each image.
  std::vector<std::uint8_t> driveInfo = input.ConsumeBytes<std::uint8_t>(DRIVE_INFO_LENGTH);
  driveInfo.resize(DRIVE_INFO_LENGTH);
  const DriveMatchFields drive = fuzz::CheckedMatchFields(driveInfo.data());
  std::vector<std::uint8_t> mainBytes = fuzz::Spelled(input);
  std::vector<std::uint8_t> loaderBytes = fuzz::Spelled(input);
  const auto judgedSize = input.ConsumeIntegralInRange<std::uint32_t>(0, fuzz::MAX_SPELLED_BYTES);
  fuzz::CheckedFit(mainBytes, judgedSize, drive);
  fuzz::CheckedFit(loaderBytes, judgedSize, drive);

  fuzz::CheckAsTheUpdateDoes(input, files, system.volumes, std::move(mainBytes), std::move(loaderBytes));
  return 0;
}
