#pragma once
// The decision that both modes make before they offer or start an update: the drive's firmware (from its
// INQUIRY data) against the main image's header. One piece for both, so they can never decide apart.
//
// A decision that offers the update approves exact bytes: the images as they were read for it, with the
// drive and the versions they were judged by. The update writes those bytes or nothing; a file changed
// after the decision changes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/drive_entry.h"
#include "update/firmware_files.h"

namespace hlx {

enum class UpdateVerdict {
  ImageUnreadable,  // the main image is missing, cannot be opened, or is too short for its header
  NotNewer,         // no update: the image is not newer by version, or by date at an equal version
  Newer,            // the update is worth doing
};

struct VersionCheck {
  FirmwareVersion drive;
  FirmwareVersion image;  // empty when the image could not be read
  UpdateVerdict verdict = UpdateVerdict::ImageUnreadable;
};

// What a decision approved. Made once, on the thread that decided, and never changed afterwards: the
// update job gets it whole and reads it only.
struct ApprovedUpdate {
  DriveEntry driveEntry;      // where the drive decided on was found
  std::string driveIdentity;  // INQUIRY bytes 8 to 31 (vendor and product) of the drive decided on
  FirmwareVersion drive;      // that drive's revision and date at the decision
  FirmwareVersion image;      // the main image's version and date, from `main`
  std::string mainPath;
  std::string loaderPath;
  std::vector<std::uint8_t> main;    // the main image's bytes as read for the decision
  bool mainRead = false;             // false: the main image did not open (a decision never approves that)
  std::vector<std::uint8_t> loader;  // the loader image's bytes, read with them
  bool loaderRead = false;           // false: the loader did not open (the update says so, with its path)
};

struct UpdateDecision {
  VersionCheck check;
  std::shared_ptr<const ApprovedUpdate> approved;  // set only when the verdict is Newer
};

// Reads the main image's version and date at `imagePath` and compares them with the drive's revision
// and date in `inquiry` (at least 45 bytes of INQUIRY data). No decision is made on bytes not read.
VersionCheck CheckVersions(const std::uint8_t* inquiry, const std::string& imagePath);

// The decision on the images at `mainPath` and `loaderPath` for the drive at `drive` whose INQUIRY data is
// `inquiry`: the main image is read whole once, its header judged on those bytes, and when it is newer both
// images' bytes become the approval.
UpdateDecision DecideOnImages(const DriveEntry& drive, const std::uint8_t* inquiry, const std::string& mainPath,
                              const std::string& loaderPath);

// The drive's vendor and product as its INQUIRY data names them (bytes 8 to 31).
std::string DriveIdentityOf(const std::uint8_t* inquiry);

// Whether the drive at `drive` that answered `inquiry` now is still the one `approved` was decided for, and
// still older than the approved image.
bool StillApproved(const ApprovedUpdate& approved, const DriveEntry& drive, const std::uint8_t* inquiry);

}  // namespace hlx
