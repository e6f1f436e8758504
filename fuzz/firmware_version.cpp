// The version decision that both modes make: the drive's revision and date from its INQUIRY data against
// the main image's version and date, read from its file through the files seam (whose reads may fail).
// The comparison must be a strict order (never "newer" both ways, never newer than itself), and no
// decision may rest on bytes that were not read.

#include <fuzzer/FuzzedDataProvider.h>

#include <span>
#include <string>
#include <vector>

#include "fuzz/memory_files.h"
#include "fuzz/scripted_drive.h"
#include "platform/platform.h"
#include "update/firmware_files.h"
#include "update/update_decision.h"

namespace hlx::fuzz {
namespace {

// The INQUIRY data that the version is read from: revision and date end at byte 44.
constexpr std::size_t INQUIRY_VERSION_END = INQUIRY_DATE_OFFSET + DATE_TEXT_LENGTH;
// Room for a header and a little more, so that files just too short and just long enough both occur.
constexpr std::size_t MAX_IMAGE_FILE = IMAGE_HEADER_END + 64;
// Version and date texts as long as their fields and a little more.
constexpr std::size_t MAX_TEXT = 12;
constexpr char IMAGE_PATH[] = "/images/S1007611.103";

FirmwareVersion TextVersion(FuzzedDataProvider& input) {
  FirmwareVersion version;
  version.version = input.ConsumeRandomLengthString(MAX_TEXT);
  version.date = input.ConsumeRandomLengthString(MAX_TEXT);
  return version;
}

void CheckStrictOrder(const FirmwareVersion& a, const FirmwareVersion& b) {
  Require(!IsUpdateNeeded(a, a), "an image is newer than the same firmware");
  Require(!(IsUpdateNeeded(a, b) && IsUpdateNeeded(b, a)), "each of two versions is newer than the other");
}

std::string Field(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, length);
}

bool SameVersion(const FirmwareVersion& a, const FirmwareVersion& b) {
  return a.version == b.version && a.date == b.date;
}

// The decision on an image file: the fields are the bytes themselves, read from exactly sized copies so
// that a read beyond the INQUIRY data or the file is caught.
void CheckDecision(const std::vector<std::uint8_t>& inquiry, const std::vector<std::uint8_t>& image,
                   const MemoryFiles& files) {
  const VersionCheck check = CheckVersions(inquiry.data(), IMAGE_PATH);
  Require(SameVersion(check.drive, {Field(inquiry, INQUIRY_REVISION_OFFSET, INQUIRY_REVISION_LENGTH),
                                    Field(inquiry, INQUIRY_DATE_OFFSET, DATE_TEXT_LENGTH)}),
          "the drive's version is not its INQUIRY bytes");
  FirmwareVersion fromBytes;
  const bool holdsHeader = ImageFirmwareVersion(std::span<const std::uint8_t>(image), fromBytes);
  Require(holdsHeader == (image.size() >= IMAGE_HEADER_END), "the header is judged present on the wrong length");
  if (check.verdict == UpdateVerdict::ImageUnreadable) {
    Require(!holdsHeader || files.FailedReads() > 0, "a whole header that was read is called unreadable");
    return;
  }
  Require(holdsHeader, "a version was read from a file too short for its header");
  Require(SameVersion(check.image, fromBytes) &&
              check.image.version == Field(image, IMAGE_VERSION_OFFSET, IMAGE_VERSION_LENGTH) &&
              check.image.date == Field(image, IMAGE_DATE_OFFSET, IMAGE_DATE_LENGTH),
          "the image's version is not its header bytes");
  Require((check.verdict == UpdateVerdict::Newer) == IsUpdateNeeded(check.drive, check.image),
          "the verdict is not the comparison's");
  CheckStrictOrder(check.drive, check.image);
}

}  // namespace
}  // namespace hlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hlx;
  FuzzedDataProvider input(data, size);
  fuzz::MemoryFiles files(&input);
  platform::Platform seams;
  seams.files = &files;
  platform::ScopedSeams scoped(seams);

  const FirmwareVersion driveText = fuzz::TextVersion(input);
  const FirmwareVersion imageText = fuzz::TextVersion(input);
  fuzz::CheckStrictOrder(driveText, imageText);

  std::vector<std::uint8_t> inquiry = input.ConsumeBytes<std::uint8_t>(fuzz::INQUIRY_VERSION_END);
  inquiry.resize(fuzz::INQUIRY_VERSION_END);
  const std::vector<std::uint8_t> image =
      input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, fuzz::MAX_IMAGE_FILE));
  files.Put(fuzz::IMAGE_PATH, image);
  fuzz::CheckDecision(inquiry, image, files);
  fuzz::Require(files.OpenFiles() == 0, "the image file was left open");
  return 0;
}
