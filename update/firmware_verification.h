#pragma once
// The proof of an update: once the drive is back after its restart, the revision and date it reports must
// be those of the main image that was written. A drive that rejected the image, or kept its old firmware,
// comes back with another version, and the update has failed however well the transfer went.

#include <cstdint>
#include <span>
#include <string>

#include "update/firmware_files.h"

namespace hlx {

struct FirmwareProof {
  bool taken = false;  // the drive reports exactly the version and date written
  std::string report;  // when not: the line for the user that names both versions
};

// Compares the drive's revision and date in `inquiry` (its INQUIRY data after the restart) with `written`,
// the version and date of the main image sent. Both are read as texts that end at their first zero byte,
// as the version decision reads them; INQUIRY data too short to hold the date proves nothing.
FirmwareProof ProveFirmwareTaken(std::span<const std::uint8_t> inquiry, const FirmwareVersion& written);

}  // namespace hlx
