/*
 * Serves pass-through requests for simulated drives, keyed by drive letter. Attach records a slot
 * per letter. Open hands out increasing volume refs and stores the drive's restart count at that
 * moment. Execute finds the volume's slot, refuses a volume whose drive has restarted since it was
 * opened, then submits the command and turns the outcome into ScsiStatus and sense. mutex_ guards
 * slots_, open_ and nextRef_.
 */
#include "sim/sim_passthrough.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hlx::sim {

namespace {

SimRequest RequestFrom(const platform::PassThroughRequestBlock& block) {
  SimRequest request;
  // All SIM_CDB_SIZE bytes are copied, whatever length the command really has.
  std::copy_n(block.Sptd.Cdb, SIM_CDB_SIZE, request.cdb.begin());
  // Pass-through knows only two directions: a command without data goes out as a data-out of length 0.
  request.direction = block.Sptd.DataIn == platform::SCSI_IOCTL_DATA_IN ? Direction::In : Direction::Out;
  request.data = static_cast<std::uint8_t*>(block.Sptd.DataBuffer);
  request.length = block.Sptd.DataTransferLength;
  return request;
}

// The sense goes where SenseInfoOffset points, counted from the start of the block, and never past its end.
void WriteSense(platform::PassThroughRequestBlock& block, const Sense& sense) {
  const std::size_t offset = block.Sptd.SenseInfoOffset;
  if (offset >= sizeof(block)) return;
  const FixedSense bytes = MakeFixedSense(sense);
  // The count is the smallest of three limits: SenseInfoLength, the fixed sense size, and the room
  // left in the block. If the offset leaves only 10 bytes, at most 10 are copied, even when
  // SenseInfoLength asks for more.
  const std::size_t count = std::min({std::size_t{block.Sptd.SenseInfoLength}, bytes.size(), sizeof(block) - offset});
  std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + offset, bytes.data(), count);
}

}  // namespace

void SimPassThroughVolumes::Attach(char letter, SimDrive& drive, bool opens, std::optional<unsigned> leavesAtRestart) {
  std::lock_guard lock(mutex_);
  // restartsSeen starts at the drive's current count, so restarts made before Attach never cause
  // refused opens.
  slots_[letter] = Slot{&drive, opens, leavesAtRestart, drive.RestartCount(), 0};
}

bool SimPassThroughVolumes::AwayAtOpen(Slot& slot) {
  if (!slot.leavesAtRestart) return false;
  const unsigned restarts = slot.drive->RestartCount();
  // Example: with leavesAtRestart 2, once the count goes from 0 to 1, the next open sets awayOpens
  // to 2 and is refused (1 left). The second open is refused too (0 left), and the third opens.
  // With 0, no open is refused.
  if (restarts != slot.restartsSeen) {
    slot.restartsSeen = restarts;
    slot.awayOpens = *slot.leavesAtRestart;
  }
  if (slot.awayOpens == 0) return false;
  --slot.awayOpens;
  return true;
}

platform::VolumeRef SimPassThroughVolumes::Open(char letter) {
  std::lock_guard lock(mutex_);
  const auto slot = slots_.find(letter);
  if (slot == slots_.end() || !slot->second.opens || AwayAtOpen(slot->second)) return platform::NO_VOLUME;
  const platform::VolumeRef volume = nextRef_++;
  // The restart count stored here lets Execute tell whether the volume was opened before the drive
  // went away.
  open_[volume] = OpenVolume{letter, slot->second.drive->RestartCount()};
  return volume;
}

void SimPassThroughVolumes::Close(platform::VolumeRef volume) {
  std::lock_guard lock(mutex_);
  open_.erase(volume);
}

std::uint32_t SimPassThroughVolumes::Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) {
  SimDrive* drive = nullptr;
  char letter = 0;
  {
    std::lock_guard lock(mutex_);
    const auto open = open_.find(volume);
    if (open == open_.end()) return platform::PASSTHROUGH_ERROR_INVALID_HANDLE;
    letter = open->second.letter;
    const Slot& slot = slots_.at(letter);
    drive = slot.drive;
    // A volume of the device that went away at a restart reaches nothing any more.
    if (slot.leavesAtRestart && drive->RestartCount() != open->second.restarts)
      return platform::PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED;
  }
  // The drive gets the letter as a one-character target name.
  const SimResult result = drive->Submit(RequestFrom(block), std::string(1, letter));
  switch (result.outcome) {
    // A refusal leaves the block untouched and passes the drive's code straight back as the
    // transport result.
    case Outcome::Refused: return result.refusal;
    case Outcome::Fail:
      block.Sptd.ScsiStatus = SCSI_STATUS_CHECK_CONDITION;
      WriteSense(block, result.sense);
      // A check condition is still a transport success; only ScsiStatus and the sense tell the
      // failure.
      return platform::PASSTHROUGH_OK;
    case Outcome::Ok: block.Sptd.ScsiStatus = SCSI_STATUS_GOOD; return platform::PASSTHROUGH_OK;
  }
  return platform::PASSTHROUGH_OK;
}

int SimPassThroughVolumes::OpenVolumeCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_.size());
}

SimDrive* SimPassThroughVolumes::DriveAt(char letter) const {
  std::lock_guard lock(mutex_);
  const auto slot = slots_.find(letter);
  return slot == slots_.end() ? nullptr : slot->second.drive;
}

}  // namespace hlx::sim
