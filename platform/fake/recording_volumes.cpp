/*
 * Plays the part of a drive for SCSI pass-through tests. Open and Close log the letters and
 * references they get. Execute logs each request block with its outgoing data, then either returns
 * the next queued error or fills the block with the status, sense and input data set by
 * AnswerWith. All state sits behind one mutex.
 */
#include "platform/fake/recording_volumes.h"

#include <algorithm>

namespace hlx::platform::fake {

void RecordingVolumes::QueueErrors(std::initializer_list<std::uint32_t> errors) {
  std::lock_guard lock(mutex_);
  // Errors queue in order and each Execute takes one; once the queue is empty, every request
  // succeeds.
  errors_.insert(errors_.end(), errors.begin(), errors.end());
}

void RecordingVolumes::AnswerWith(std::uint8_t scsiStatus, std::vector<std::uint8_t> sense,
                                  std::vector<std::uint8_t> dataIn) {
  std::lock_guard lock(mutex_);
  scsiStatus_ = scsiStatus;
  sense_ = std::move(sense);
  dataIn_ = std::move(dataIn);
}

void RecordingVolumes::OpenAs(VolumeRef volume) {
  std::lock_guard lock(mutex_);
  openAs_ = volume;
}

std::vector<RecordedPassThrough> RecordingVolumes::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<char> RecordingVolumes::OpenedLetters() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<VolumeRef> RecordingVolumes::ClosedVolumes() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

VolumeRef RecordingVolumes::Open(char letter) {
  std::lock_guard lock(mutex_);
  opened_.push_back(letter);
  return openAs_;
}

void RecordingVolumes::Close(VolumeRef volume) {
  std::lock_guard lock(mutex_);
  closed_.push_back(volume);
}

std::uint32_t RecordingVolumes::Execute(VolumeRef volume, PassThroughRequestBlock& block) {
  std::lock_guard lock(mutex_);
  // The block is logged before the answer is written, so the record shows the request as the
  // program sent it.
  calls_.push_back(RecordedPassThrough{volume, block, DataOutOf(block)});
  std::uint32_t error = PASSTHROUGH_OK;
  if (!errors_.empty()) {
    error = errors_.front();
    errors_.pop_front();
  }
  // A refused request never reached the drive: the block is left as it came.
  if (error == PASSTHROUGH_OK) WriteAnswer(block);
  return error;
}

std::vector<std::uint8_t> RecordingVolumes::DataOutOf(const PassThroughRequestBlock& block) {
  const ScsiPassThroughDirect& sptd = block.Sptd;
  // Only a data-out request with a buffer carries bytes to record, copied up to its transfer
  // length.
  if (sptd.DataIn != SCSI_IOCTL_DATA_OUT || sptd.DataBuffer == nullptr) return {};
  const auto* data = static_cast<const std::uint8_t*>(sptd.DataBuffer);
  return std::vector<std::uint8_t>(data, data + sptd.DataTransferLength);
}

void RecordingVolumes::WriteAnswer(PassThroughRequestBlock& block) const {
  block.Sptd.ScsiStatus = scsiStatus_;
  // Sense data is cut to fit the block's sense buffer; shorter canned sense leaves the rest of the
  // buffer as it came.
  const std::size_t senseBytes = std::min(sense_.size(), sizeof(block.SenseBuffer));
  std::copy_n(sense_.begin(), senseBytes, block.SenseBuffer);
  if (block.Sptd.DataIn == SCSI_IOCTL_DATA_IN && block.Sptd.DataBuffer != nullptr) {
    // Input data fills at most the transfer length: 512 canned bytes into a 64-byte transfer copy
    // 64, and fewer canned bytes leave the tail of the buffer untouched.
    const std::size_t dataBytes = std::min<std::size_t>(dataIn_.size(), block.Sptd.DataTransferLength);
    std::copy_n(dataIn_.begin(), dataBytes, static_cast<std::uint8_t*>(block.Sptd.DataBuffer));
  }
}

}  // namespace hlx::platform::fake
