#pragma once
// What the dialogs ask of the drive side, without touching its records: set it up for a run and give it
// up at the end, which way it reaches drives, the drives that discovery found, and the one INQUIRY that
// the automatic mode sends itself. Called on the user-interface thread while no job runs.

#include <array>
#include <cstdint>
#include <cstddef>
#include <string>

#include "drive/drive_entry.h"

namespace hlx {

// The transfer buffers, the scan address back at its start and the access method chosen from the
// platform. False when the buffers cannot be allocated.
bool SetUpDriveAccess();
// Releases the transfer buffers; only once no job can use them any more.
void ReleaseDriveAccess();

// Whether drives are reached through the ASPI layer (the older line) or by their volumes.
bool ReachesDrivesByAspi();
bool ReachesDrivesByVolume();

// Entry `index` of what discovery found; an empty entry outside the table.
DriveEntry FoundDrive(int index);

// As much INQUIRY data as the version decision reads.
inline constexpr std::size_t DIRECT_INQUIRY_LENGTH = 254;

enum class DirectInquiry { VolumeClosed, Failed, Answered };
// Sends INQUIRY (254 bytes) to the drive at `letter`, opening its volume when none is open, and copies
// its data into `data`; a failure is described in `failureReport`.
DirectInquiry InquireDirectly(char letter, std::array<std::uint8_t, DIRECT_INQUIRY_LENGTH>& data,
                              std::string& failureReport);

}  // namespace hlx
