/*
 * Sets up and gives up drive access for the dialogs and answers their queries from the transport's
 * shared records. SetUpDriveAccess must run first: it allocates the buffers and sets AccessMethod,
 * which the two Reaches queries read. InquireDirectly reuses or opens DriveHandle, sends INQUIRY
 * and copies ReadBuffer out.
 */
#include "drive/drive_access.h"

#include <cstring>

#include "drive/command_failure.h"
#include "drive/discovery.h"
#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"

namespace hlx {

// The copy in InquireDirectly reads exactly as many bytes as the INQUIRY it sends asked for.
static_assert(DIRECT_INQUIRY_LENGTH == INQUIRY_FULL_LENGTH);

bool SetUpDriveAccess() {
  if (!AllocateTransferBuffers()) return false;
  ScanAddress = {};
  ChooseAccessMethod();
  return true;
}

void ReleaseDriveAccess() { ReleaseTransferBuffers(); }

bool ReachesDrivesByAspi() { return AccessMethod == ACCESS_ASPI; }

bool ReachesDrivesByVolume() { return AccessMethod == ACCESS_PASSTHROUGH; }

DriveEntry FoundDrive(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= DriveTable.size()) return {};
  return DriveTable[static_cast<std::size_t>(index)];
}

DirectInquiry InquireDirectly(char letter, std::array<std::uint8_t, DIRECT_INQUIRY_LENGTH>& data,
                              std::string& failureReport) {
  if (DriveHandle == platform::NO_VOLUME) DriveHandle = OpenDriveVolume(letter);
  // When the open fails too, DriveHandle stays NO_VOLUME and no command is sent.
  if (DriveHandle == platform::NO_VOLUME) return DirectInquiry::VolumeClosed;
  if (!ScsiInquiry(INQUIRY_FULL_LENGTH)) {
    FormatCommandFailure(failureReport);
    return DirectInquiry::Failed;
  }
  std::memcpy(data.data(), ReadBuffer, data.size());
  return DirectInquiry::Answered;
}

}  // namespace hlx
