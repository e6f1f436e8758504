#include "update/firmware_transfer.h"

#include <cstring>
#include <utility>

#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "platform/platform.h"
#include "update/firmware_files.h"
#include "update/firmware_verification.h"
#include "update/firmware_write_guard.h"
#include "update/image_file.h"
#include "update/job_owner.h"
#include "update/update_decision.h"
#include "update/update_messages.h"

namespace hlx {

namespace {

constexpr std::size_t DRIVE_STATE_BYTE = 32;
constexpr std::uint8_t BLANK = 0x20;

// The identity block: the recorder identity, then the access code; the rest of the block is zero.
constexpr char RECORDER_IDENTITY[] = "VORTANE HLV-QV40";
constexpr std::size_t RECORDER_IDENTITY_LENGTH = sizeof RECORDER_IDENTITY - 1;
static_assert(RECORDER_IDENTITY_LENGTH == 16);
static_assert(RECORDER_IDENTITY_LENGTH + ACCESS_CODE_SIZE <= IDENTITY_BLOCK_SIZE);

// INQUIRY data cleared before each poll, so a short answer never shows an older one.
constexpr std::size_t POLL_INQUIRY_CLEAR_LENGTH = 254;

// The loader image goes in three blocks; each block's buffer offset equals its offset in the file.
struct ImageBlock {
  std::uint32_t offset;
  std::uint32_t length;
};
constexpr ImageBlock LOADER_BLOCKS[] = {
    {0, LOADER_BLOCK_SIZE},
    {LOADER_BLOCK_SIZE, LOADER_BLOCK_SIZE},
    {2 * LOADER_BLOCK_SIZE, LOADER_LAST_BLOCK_SIZE},
};
static_assert(2 * LOADER_BLOCK_SIZE + LOADER_LAST_BLOCK_SIZE == LOADER_IMAGE_SIZE);
static_assert(MAIN_IMAGE_SIZE % MAIN_BLOCK_SIZE == 0);

using ImageBytes = std::span<const std::uint8_t>;

enum class BlockOutcome { Sent, BeyondTheImage, CommandFailed };

// Copies one block of the image into WriteBuffer and sends it to `bufferId` at the block's offset. A block
// that the image does not hold whole is not sent: the drive never receives stale bytes in place of the
// missing ones (the header check lets only whole images through, so this never happens in an update).
BlockOutcome SendImageBlock(ImageBytes image, std::uint8_t bufferId, const ImageBlock& block) {
  if (block.offset > image.size() || image.size() - block.offset < block.length) return BlockOutcome::BeyondTheImage;
  std::memcpy(WriteBuffer, image.data() + block.offset, block.length);
  if (!ScsiWriteBuffer(bufferId, WRITE_BUFFER_MODE_DOWNLOAD_SAVE, block.offset, block.length)) {
    return BlockOutcome::CommandFailed;
  }
  return BlockOutcome::Sent;
}

// A failed command is reported; a block beyond the image ends the update without a message.
bool BlockWasSent(BlockOutcome outcome, JobOwner& owner) {
  if (outcome == BlockOutcome::CommandFailed) ShowCommandFailure(owner);
  return outcome == BlockOutcome::Sent;
}

// Steps shared by both images before their transfer: a readable drive state, and the identity block
// when the drive reports a non-blank state.
bool PrepareDriveForImage(JobOwner& owner) {
  const int state = ReadDriveState();
  if (state == DRIVE_STATE_UNREADABLE) return false;
  if (state == DRIVE_STATE_SET && !WriteIdentityBlock()) {
    ShowCommandFailure(owner);
    return false;
  }
  return true;
}

// Sends one block and, once the drive has accepted it, tells the owner how much of the image it holds:
// the blocks go in order, so that is the block's end.
bool SendBlockAndReport(ImageBytes image, ImageKind kind, const ImageBlock& block, JobOwner& owner) {
  const bool loader = kind == ImageKind::Loader;
  if (!BlockWasSent(SendImageBlock(image, loader ? BUFFER_LOADER : BUFFER_MAIN, block), owner)) return false;
  owner.ReportTransferProgress({kind, block.offset + block.length, loader ? LOADER_IMAGE_SIZE : MAIN_IMAGE_SIZE});
  return true;
}

bool SendLoaderBlocks(ImageBytes image, JobOwner& owner) {
  for (const ImageBlock& block : LOADER_BLOCKS) {
    if (!SendBlockAndReport(image, ImageKind::Loader, block, owner)) return false;
  }
  return true;
}

bool SendMainBlocks(ImageBytes image, JobOwner& owner) {
  for (std::uint32_t offset = 0; offset < MAIN_IMAGE_SIZE; offset += MAIN_BLOCK_SIZE) {
    if (!SendBlockAndReport(image, ImageKind::Main, {offset, MAIN_BLOCK_SIZE}, owner)) return false;
  }
  return true;
}

enum class PollOutcome { Answered, StillRewriting, Failed };

// Whether a failed poll command says the drive is still restarting: it answered "not ready, offline"; it
// did not answer at all because the request was refused before it reached the drive (the device being
// enumerated again, a host reset, a node that vanished and comes back); or what stands in front of it
// answered that the drive cannot be reached ("not ready, logical unit communication failure", as a
// bridge or the kernel's SCSI target says while the drive behind it does not answer). Only a drive that
// answers with any other sense has failed. None of these is ever taken for the drive being back.
bool StillRestartingAfterFailedPoll() {
  if (LastRequestRefused()) return true;
  const SenseClass sense = ClassifySense();
  return sense == SENSE_NOT_READY_OFFLINE || sense == SENSE_NOT_READY_COMM_FAILURE;
}

// One poll cycle: TEST UNIT READY, and INQUIRY unless the drive said it is still offline.
PollOutcome PollDriveOnce() {
  if (ScsiTestUnitReady()) return PollOutcome::Answered;
  // A refused TEST UNIT READY carries no sense to go by (over ASPI its record may still hold an older
  // request's), so INQUIRY is asked as after any other failure.
  if (!LastRequestRefused() && ClassifySense() == SENSE_NOT_READY_OFFLINE) return PollOutcome::StillRewriting;
  std::memset(ReadBuffer, 0, POLL_INQUIRY_CLEAR_LENGTH);
  if (ScsiInquiry(INQUIRY_POLL_LENGTH)) return PollOutcome::Answered;
  return StillRestartingAfterFailedPoll() ? PollOutcome::StillRewriting : PollOutcome::Failed;
}

// The drive rewrites its firmware after the main image and answers "not ready, offline" meanwhile, or
// does not answer at all while it resets and comes back. It is polled every 10 ms until it answers, fails
// otherwise, or stays away past DRIVE_RESTART_LIMIT. The limit is measured on the clock; the slept time
// bounds it as well, for a clock that does not move.
bool WaitForDriveRestart() {
  platform::Clock& clock = *platform::Seams().clock;
  const std::uint64_t start = clock.NowMs();
  const auto limit = static_cast<std::uint64_t>(DRIVE_RESTART_LIMIT.count());
  const auto interval = static_cast<std::uint64_t>(DRIVE_POLL_INTERVAL.count());
  for (std::uint64_t slept = 0;; slept += interval) {
    const PollOutcome outcome = PollDriveOnce();
    if (outcome == PollOutcome::Failed) return false;
    clock.Sleep(DRIVE_POLL_INTERVAL);
    if (outcome == PollOutcome::Answered) return true;
    if (clock.NowMs() - start >= limit || slept + interval >= limit) return false;
  }
}

// Only the drive can prove the update: back after its restart, it must report the version and date of
// the main image written. Its identity is read once more, and nothing is sent after that read.
bool DriveRunsTheWrittenFirmware(JobOwner& owner, ImageBytes main) {
  FirmwareVersion written;
  if (!ImageFirmwareVersion(main, written)) return false;
  // Cleared first, so that a short answer never shows bytes of an older one.
  std::memset(ReadBuffer, 0, INQUIRY_FULL_LENGTH);
  if (!ScsiInquiry(INQUIRY_FULL_LENGTH)) {
    ShowCommandFailure(owner);
    return false;
  }
  const FirmwareProof proof = ProveFirmwareTaken({ReadBuffer, INQUIRY_FULL_LENGTH}, written);
  if (!proof.taken) ShowFirmwareNotTaken(owner, proof.report);
  return proof.taken;
}

}  // namespace

int ReadDriveState() {
  if (!ScsiReadBuffer(BUFFER_DRIVE_INFO, READ_BUFFER_MODE_DATA, 0, DRIVE_INFO_LENGTH)) return DRIVE_STATE_UNREADABLE;
  return ReadBuffer[DRIVE_STATE_BYTE] == BLANK ? DRIVE_STATE_BLANK : DRIVE_STATE_SET;
}

bool WriteIdentityBlock() {
  std::memset(WriteBuffer, 0, IDENTITY_BLOCK_SIZE);
  std::memcpy(WriteBuffer, RECORDER_IDENTITY, RECORDER_IDENTITY_LENGTH);
  std::memcpy(WriteBuffer + RECORDER_IDENTITY_LENGTH, ACCESS_CODE.data(), ACCESS_CODE_SIZE);
  return ScsiWriteBuffer(BUFFER_IDENTITY, WRITE_BUFFER_MODE_DOWNLOAD_SAVE, 0, IDENTITY_BLOCK_SIZE);
}

bool SendLoaderImage(JobOwner& owner, std::span<const std::uint8_t> loader) {
  if (!PrepareDriveForImage(owner)) return false;
  return SendLoaderBlocks(loader, owner);
}

bool SendMainImage(JobOwner& owner, std::span<const std::uint8_t> main) {
  if (!PrepareDriveForImage(owner)) return false;
  owner.PostJobDone(JOB_RESULT_TRANSFER_STARTED, JOB_INTERIM);
  if (!SendMainBlocks(main, owner)) return false;
  // The identity block after the main image closes the transfer; the drive then restarts.
  if (!WriteIdentityBlock()) {
    ShowCommandFailure(owner);
    return false;
  }
  if (!WaitForDriveRestart()) return false;
  // A drive whose state cannot be read after the restart is judged by its identity alone.
  if (ReadDriveState() == DRIVE_STATE_BLANK) return false;
  return DriveRunsTheWrittenFirmware(owner, main);
}

bool RunFirmwareUpdate(JobOwner& owner, const ApprovedUpdate& approved) {
  // The images are the bytes that the decision read and approved; the files are not opened again, so
  // whatever happened to them since changes nothing.
  for (const auto& [read, path] : {std::pair{approved.mainRead, &approved.mainPath}, std::pair{approved.loaderRead, &approved.loaderPath}}) {
    if (!read) {
      ShowFileOpenError(owner, *path);
      return false;
    }
  }
  if (!CheckImageHeaders(owner, approved.main, approved.loader)) return false;
  // Two TEST UNIT READY to clear any pending unit attention; their outcome does not matter.
  ScsiTestUnitReady();
  ScsiTestUnitReady();
  // Open the tray: a disc must not be in the drive while its firmware is rewritten. No disc is fine.
  if (!ScsiStartStopUnit(START_STOP_EJECT) && ClassifySense() != SENSE_NO_MEDIUM) return false;
  const FirmwareWriteGuard writing;  // the drive ours alone, and no interruption, until the poll has ended
  if (!writing.Opened()) return false;
  if (!SendLoaderImage(owner, approved.loader)) return false;
  return SendMainImage(owner, approved.main);
}

}  // namespace hlx
