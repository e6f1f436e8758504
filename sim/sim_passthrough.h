#pragma once
// The pass-through seam over simulated drives, by drive letter. It reads the request block exactly as
// the drive layer fills it (Cdb, DataIn, DataBuffer, DataTransferLength), lets the drive run the command
// and writes back ScsiStatus and, on a check condition, the fixed-format sense bytes at SenseInfoOffset
// (at most SenseInfoLength of them). Nothing else in the block changes.

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/passthrough.h"
#include "sim/sim_drive.h"

namespace hlx::sim {

class SimPassThroughVolumes final : public platform::PassThroughVolumes {
 public:
  // Puts `drive` at `letter`; with `opens` false the letter has a drive whose volume cannot be opened.
  void Attach(char letter, SimDrive& drive, bool opens = true);

  platform::VolumeRef Open(char letter) override;
  void Close(platform::VolumeRef volume) override;
  std::uint32_t Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) override;
  // A simulated drive has no node: it is named as what it is.
  std::string NodeName(char) override { return "simulated"; }

  // Volumes open right now (to check that every open is closed again).
  int OpenVolumeCount() const;
  SimDrive* DriveAt(char letter) const;

 private:
  struct Slot {
    SimDrive* drive = nullptr;
    bool opens = true;
  };
  mutable std::mutex mutex_;
  std::map<char, Slot> slots_;
  std::map<platform::VolumeRef, char> open_;
  platform::VolumeRef nextRef_ = 1;
};

}  // namespace hlx::sim
