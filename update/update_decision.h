#pragma once
// The decision that both modes make before they offer or start an update: the drive's firmware (from its
// INQUIRY data) against the main image's header. One piece for both, so they can never decide apart.

#include <cstdint>
#include <string>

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

// Reads the main image's version and date at `imagePath` and compares them with the drive's revision
// and date in `inquiry` (at least 45 bytes of INQUIRY data). No decision is made on bytes not read.
VersionCheck CheckVersions(const std::uint8_t* inquiry, const std::string& imagePath);

}  // namespace hlx
