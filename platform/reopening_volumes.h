#pragma once
// Volumes that outlive their device. A drive that resets (after its firmware is written, or when the host
// resets it) may leave the system and come back as a new device behind the same drive letter; a handle
// opened before then only fails (VolumeDeviceGone). Such a request fails, the dead handle is closed and the
// volume is opened again by its letter under the same reference, so that the next request (the poll after
// the main image tries again every 10 ms) reaches the device that came back. While the letter does not open
// yet, each request tries once more and fails as a device that is not connected.
//
// Windows' volumes are opened this way; Linux's open their node again by themselves (sg_passthrough.h).
// The simulated volumes of the programs get it as well, so a drive file can make a drive go away.

#include <map>
#include <mutex>

#include "platform/forwarding_volumes.h"

namespace hlx::platform {

class ReopeningVolumes final : public ForwardingVolumes {
 public:
  explicit ReopeningVolumes(PassThroughVolumes& inner) : ForwardingVolumes(inner) {}

  VolumeRef Open(char letter) override;
  void Close(VolumeRef volume) override;
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) override;
  bool HoldExclusive(VolumeRef volume) override;

 private:
  struct OpenVolume {
    char letter = 0;
    VolumeRef device = NO_VOLUME;  // the inner volume; NO_VOLUME while the device is away
    bool exclusive = false;        // held for this program alone: held again on the device that came back
  };
  // The inner volume that reaches the device now, opening the letter again where the device was away;
  // NO_VOLUME when it is (still) away.
  VolumeRef CurrentDevice(VolumeRef volume, bool& known);
  void ReopenAfterDeviceGone(VolumeRef volume, VolumeRef deadDevice);

  std::mutex mutex_;
  std::map<VolumeRef, OpenVolume> volumes_;  // by our reference; guarded by mutex_
  VolumeRef nextRef_ = 1;                    // guarded by mutex_
};

}  // namespace hlx::platform
