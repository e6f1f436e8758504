#pragma once
// A pass-through seam for tests of the request blocks: it records every block exactly as it receives it
// (and, for a data-out request, a copy of the data it would send) and answers from a script.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/passthrough.h"

namespace hlx::platform::fake {

struct RecordedPassThrough {
  VolumeRef volume = NO_VOLUME;
  PassThroughRequestBlock block{};      // as received, before the answer is written
  std::vector<std::uint8_t> dataOut;    // the data-out bytes, empty for data-in
};

class RecordingVolumes final : public PassThroughVolumes {
 public:
  // --- script ---
  // The system error codes of the next Execute calls, one per call; PASSTHROUGH_OK once they run out.
  void QueueErrors(std::initializer_list<std::uint32_t> errors);
  // How a request that reaches the drive is answered: its SCSI status, the sense bytes written from the
  // start of the sense buffer (none: the buffer is left alone) and the data-in bytes.
  void AnswerWith(std::uint8_t scsiStatus, std::vector<std::uint8_t> sense = {}, std::vector<std::uint8_t> dataIn = {});
  // The volume that Open hands out (NO_VOLUME: opening fails).
  void OpenAs(VolumeRef volume);

  // --- record ---
  std::vector<RecordedPassThrough> Calls() const;
  std::vector<char> OpenedLetters() const;
  std::vector<VolumeRef> ClosedVolumes() const;

  VolumeRef Open(char letter) override;
  void Close(VolumeRef volume) override;
  std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) override;

 private:
  static std::vector<std::uint8_t> DataOutOf(const PassThroughRequestBlock& block);
  void WriteAnswer(PassThroughRequestBlock& block) const;

  mutable std::mutex mutex_;
  std::deque<std::uint32_t> errors_;
  std::uint8_t scsiStatus_ = 0;
  std::vector<std::uint8_t> sense_;
  std::vector<std::uint8_t> dataIn_;
  VolumeRef openAs_ = 1;
  std::vector<RecordedPassThrough> calls_;
  std::vector<char> opened_;
  std::vector<VolumeRef> closed_;
};

}  // namespace hlx::platform::fake
