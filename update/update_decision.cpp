/*
 * Decides whether the drive's firmware, read from its INQUIRY data, is older than the main image,
 * and turns a yes into an approval. DecideOnImages reads the main image once, judges its header on
 * those bytes and, when newer, packs both images' bytes with the drive and versions into a shared
 * read-only ApprovedUpdate. StillApproved checks that approval again against fresh INQUIRY data.
 */
#include "update/update_decision.h"

#include "update/image_file.h"

namespace hlx {

VersionCheck CheckVersions(const std::uint8_t* inquiry, const std::string& imagePath) {
  VersionCheck check;
  check.drive = DriveFirmwareVersion(inquiry);
  if (!ReadImageVersion(imagePath, check.image)) {
    // Whatever a failed read left in the image version is dropped, so nothing is judged on it.
    check.image = {};
    check.verdict = UpdateVerdict::ImageUnreadable;
    return check;
  }
  check.verdict = IsUpdateNeeded(check.drive, check.image) ? UpdateVerdict::Newer : UpdateVerdict::NotNewer;
  return check;
}

std::string DriveIdentityOf(const std::uint8_t* inquiry) {
  return std::string(reinterpret_cast<const char*>(inquiry) + INQUIRY_IDENTITY_OFFSET, INQUIRY_IDENTITY_LENGTH);
}

UpdateDecision DecideOnImages(const DriveEntry& drive, const std::uint8_t* inquiry, const std::string& mainPath,
                              const std::string& loaderPath) {
  UpdateDecision decision;
  VersionCheck& check = decision.check;
  check.drive = DriveFirmwareVersion(inquiry);
  auto approved = std::make_shared<ApprovedUpdate>();
  {
    // The file is closed again before anything is shown: the decision holds its bytes, not the file.
    FirmwareImage main(mainPath, MAIN_IMAGE_SIZE);
    // Here the verdict stays at its default, ImageUnreadable, and no approval is set.
    if (!main.IsRead() || !ImageFirmwareVersion(main.Bytes(), check.image)) {
      check.image = {};
      return decision;
    }
    approved->main = main.ReleaseBytes();
    approved->mainRead = true;
  }
  check.verdict = IsUpdateNeeded(check.drive, check.image) ? UpdateVerdict::Newer : UpdateVerdict::NotNewer;
  if (check.verdict != UpdateVerdict::Newer) return decision;
  FirmwareImage loader(loaderPath, LOADER_IMAGE_SIZE);
  // A loader that fails to read does not stop the approval; loaderRead records it for the update
  // to report.
  approved->loaderRead = loader.IsRead();
  approved->loader = loader.ReleaseBytes();
  approved->driveEntry = drive;
  approved->driveIdentity = DriveIdentityOf(inquiry);
  approved->drive = check.drive;
  approved->image = check.image;
  approved->mainPath = mainPath;
  approved->loaderPath = loaderPath;
  decision.approved = std::move(approved);
  return decision;
}

bool StillApproved(const ApprovedUpdate& approved, const DriveEntry& drive, const std::uint8_t* inquiry) {
  return drive == approved.driveEntry && DriveIdentityOf(inquiry) == approved.driveIdentity &&
         IsUpdateNeeded(DriveFirmwareVersion(inquiry), approved.image);
}

}  // namespace hlx
