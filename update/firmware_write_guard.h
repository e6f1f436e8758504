#pragma once
// The stretch of an update during which the drive holds half-written firmware: from the first firmware
// write to the drive's answer after its restart. For that stretch the drive's volume is held for this
// program alone (no mount, no other exclusive user), and requests from outside to end the program wait
// until the stretch is over.

namespace hlx {

class FirmwareWriteGuard {
 public:
  // Opens the stretch for the drive's open volume (DriveHandle).
  FirmwareWriteGuard();
  // Closes it: a request to end the program that came meanwhile is acted on now.
  ~FirmwareWriteGuard();
  FirmwareWriteGuard(const FirmwareWriteGuard&) = delete;
  FirmwareWriteGuard& operator=(const FirmwareWriteGuard&) = delete;

  // False when the stretch could not open: the program is being ended, or another user holds the drive.
  // Nothing may be written to the drive then.
  bool Opened() const { return opened_; }

 private:
  bool uninterruptible_ = false;
  bool opened_ = false;
};

}  // namespace hlx
