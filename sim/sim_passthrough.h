#pragma once
// The pass-through seam over simulated drives, by drive letter. It reads the request block exactly as
// the drive layer fills it (Cdb, DataIn, DataBuffer, DataTransferLength), lets the drive run the command
// and writes back ScsiStatus and, on a check condition, the fixed-format sense bytes at SenseInfoOffset
// (at most SenseInfoLength of them). Nothing else in the block changes.
//
// A drive attached as one that leaves at its restart goes away when it restarts after the main image:
// requests on a volume opened before then never reach it and fail with
// PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED (they are not traced: no command reached a drive), and the
// letter refuses the given number of opens before the drive that came back can be opened again.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/passthrough.h"
#include "sim/sim_drive.h"

namespace hlx::sim {

class SimPassThroughVolumes final : public platform::PassThroughVolumes {
 public:
  // Puts `drive` at `letter`; with `opens` false the letter has a drive whose volume cannot be opened.
  // `leavesAtRestart`: the drive goes away at each firmware restart, and the letter refuses that many
  // opens before it opens again.
  void Attach(char letter, SimDrive& drive, bool opens = true, std::optional<unsigned> leavesAtRestart = {});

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
    std::optional<unsigned> leavesAtRestart;
    unsigned restartsSeen = 0;  // the drive's restarts that the letter has gone away for
    unsigned awayOpens = 0;     // opens still refused while the drive is away
  };
  struct OpenVolume {
    char letter = 0;
    unsigned restarts = 0;  // the drive's restarts when the volume was opened
  };
  // Whether the letter refuses this open because its drive is away (counts the open); with mutex_ held.
  static bool AwayAtOpen(Slot& slot);

  mutable std::mutex mutex_;
  std::map<char, Slot> slots_;
  std::map<platform::VolumeRef, OpenVolume> open_;
  platform::VolumeRef nextRef_ = 1;
};

}  // namespace hlx::sim
