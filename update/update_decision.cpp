#include "update/update_decision.h"

namespace hlx {

VersionCheck CheckVersions(const std::uint8_t* inquiry, const std::string& imagePath) {
  VersionCheck check;
  check.drive = DriveFirmwareVersion(inquiry);
  if (!ReadImageVersion(imagePath, check.image)) {
    check.image = {};
    check.verdict = UpdateVerdict::ImageUnreadable;
    return check;
  }
  check.verdict = IsUpdateNeeded(check.drive, check.image) ? UpdateVerdict::Newer : UpdateVerdict::NotNewer;
  return check;
}

}  // namespace hlx
