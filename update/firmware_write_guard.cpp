#include "update/firmware_write_guard.h"

#include "drive/scsi_transport.h"
#include "platform/platform.h"

namespace hlx {

FirmwareWriteGuard::FirmwareWriteGuard() {
  platform::Platform& seams = platform::Seams();
  uninterruptible_ = seams.interruptions->BeginUninterruptible();
  if (uninterruptible_ && seams.session != nullptr) seams.session->UpdateBegins();
  // A program that is being ended starts no firmware write, so the hold is not even asked for. The ASPI
  // layer reaches the drive through no volume of ours: there is nothing to hold.
  opened_ = uninterruptible_ && (AccessMethod != ACCESS_PASSTHROUGH || seams.volumes->HoldExclusive(DriveHandle));
}

FirmwareWriteGuard::~FirmwareWriteGuard() {
  // The exclusive hold ends with the volume, which the owner closes when the job has ended.
  if (uninterruptible_) platform::Seams().interruptions->EndUninterruptible();
}

}  // namespace hlx
