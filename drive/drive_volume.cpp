/*
 * Opens a drive letter's volume through the platform seam and closes DriveHandle, leaving it
 * NO_VOLUME afterwards.
 */
#include "drive/discovery.h"
#include "drive/scsi_transport.h"
#include "platform/platform.h"

namespace hlx {

platform::VolumeRef OpenDriveVolume(char letter) { return platform::Seams().volumes->Open(letter); }

bool CloseDriveHandle() {
  if (DriveHandle != platform::NO_VOLUME) platform::Seams().volumes->Close(DriveHandle);
  DriveHandle = platform::NO_VOLUME;
  return true;
}

}  // namespace hlx
