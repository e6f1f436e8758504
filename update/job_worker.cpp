#include "update/job_worker.h"

#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "drive/drive_commands.h"
#include "update/firmware_transfer.h"
#include "platform/platform.h"

namespace hlx {

JobOwner* AutoDialog = nullptr;
JobOwner* MainDialog = nullptr;
std::array<std::uint8_t, ACCESS_CODE_SIZE> AccessCode{};
int DiscPresent = 0;
std::array<std::uint8_t, IDENTITY_COPY_SIZE> IdentityCopy{};
bool IdentityValid = false;
std::string MainImagePath;
std::string LoaderImagePath;
std::uint32_t JobCode = 0;

namespace {

constexpr std::array<std::uint8_t, ACCESS_CODE_SIZE> FIXED_ACCESS_CODE{0x5C, 0x2E, 0x71, 0xA3};

// READ TRACK INFORMATION of the disc check: by logical block address 0, 100 bytes.
constexpr std::uint8_t TRACK_INFO_TYPE = 0;
constexpr std::uint32_t TRACK_INFO_ADDRESS = 0;
constexpr std::uint16_t TRACK_INFO_LENGTH = 100;
// GET EVENT STATUS NOTIFICATION, media class: byte 5 carries the media status, bit 1 "media present".
constexpr std::size_t MEDIA_STATUS_BYTE = 5;
constexpr std::uint8_t MEDIA_PRESENT_BIT = 0x02;
constexpr std::uint8_t MEDIA_STATUS_UNSET = 0xFF;

bool ReadTrackInfo() { return ScsiReadTrackInfo(TRACK_INFO_TYPE, TRACK_INFO_ADDRESS, TRACK_INFO_LENGTH); }

bool FailedWithNoMedium(bool completed) { return !completed && ClassifySense() == SENSE_NO_MEDIUM; }

std::uintptr_t ReadIdentity() {
  IdentityValid = ScsiInquiry(INQUIRY_FULL_LENGTH);
  // Copied whether or not the INQUIRY completed: the requester judges the data by IdentityValid.
  std::memcpy(IdentityCopy.data(), ReadBuffer, IDENTITY_COPY_SIZE);
  return JOB_RESULT_IDENTITY;
}

}  // namespace

void SetAccessCode() { AccessCode = FIXED_ACCESS_CODE; }

void ResetJobMailbox() {
  AutoDialog = nullptr;
  MainDialog = nullptr;
  AccessCode = {};
  DiscPresent = 0;
  IdentityCopy = {};
  IdentityValid = false;
  MainImagePath.clear();
  LoaderImagePath.clear();
  JobCode = 0;
}

void RunDiscCheck() {
  DiscPresent = 1;
  // The first pair only wakes the drive up; their outcome says nothing yet.
  ScsiReadDiscInfo();
  ReadTrackInfo();
  for (bool (*check)() : {ScsiReadDiscInfo, ReadTrackInfo, ScsiReadToc, ScsiTestUnitReady}) {
    if (FailedWithNoMedium(check())) {
      DiscPresent = 0;
      return;
    }
  }
  ReadBuffer[MEDIA_STATUS_BYTE] = MEDIA_STATUS_UNSET;
  if (ScsiGetEventStatus() && (ReadBuffer[MEDIA_STATUS_BYTE] & MEDIA_PRESENT_BIT) == 0) DiscPresent = 0;
}

std::optional<std::uintptr_t> RunDriveJob(std::uint32_t jobCode, JobOwner& owner) {
  switch (jobCode) {
    case JOB_SCAN_INQUIRY:
      ScsiInquiryAtScanAddress();
      return std::nullopt;
    case JOB_SCAN_DRIVE_INFO:
      ScsiReadDriveInfoAtScanAddress();
      return std::nullopt;
    case JOB_DISC_CHECK:
      RunDiscCheck();
      return JOB_RESULT_NONE;
    case JOB_READ_IDENTITY:
      return ReadIdentity();
    case JOB_UPDATE:
      return RunFirmwareUpdate(owner) ? JOB_RESULT_UPDATED : JOB_RESULT_UPDATE_FAILED;
    default:
      return JOB_RESULT_NONE;
  }
}

// One worker's life. `ended` turns true once the job has sent its last command; a close of DriveHandle
// asked for before that is carried out by the worker itself at that point.
struct JobWorker::Job {
  platform::CompletionSignal done;
  mutable std::mutex mutex;
  bool ended = false;
  bool closeAtEnd = false;
};

JobWorker::JobWorker(JobOwner& owner) : owner_(owner) {}

JobWorker::~JobWorker() {
  // A worker uses its owner until its very end; the owner must not go before it.
  if (current_) current_->done.WaitReal(PREVIOUS_JOB_WAIT);
}

bool JobWorker::IsBusy() const { return current_ && !current_->done.IsRaised(); }

bool JobWorker::LastJobFinished() const { return lastJobFinished_; }

bool JobWorker::WaitUntilIdle(platform::Milliseconds timeout) {
  if (!IsBusy()) return true;
  return platform::Seams().clock->WaitFor(current_->done, timeout);
}

bool JobWorker::Launch(bool wait) {
  auto job = std::make_shared<Job>();
  // The worker reads JobCode once, as it starts; the requester wrote it before this call.
  const std::uint32_t jobCode = JobCode;
  try {
    std::thread([job, &owner = owner_, jobCode] {
      const std::optional<std::uintptr_t> result = RunDriveJob(jobCode, owner);
      {
        std::lock_guard lock(job->mutex);
        job->ended = true;
        if (job->closeAtEnd) hlx::CloseDriveHandle();
      }
      // The final message goes out before the signal, so that nobody starts the next job (or lets the
      // owner go) while this worker still talks to its owner.
      if (result) owner.PostJobDone(*result, JOB_END);
      job->done.Raise();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  current_ = job;
  lastJobFinished_ = !wait || platform::Seams().clock->WaitFor(job->done, JOB_WAIT_TIMEOUT);
  return true;
}

bool JobWorker::StartDriveJob(bool wait) {
  if (!WaitUntilIdle(PREVIOUS_JOB_WAIT)) return false;
  return Launch(wait);
}

bool JobWorker::StartDriveJobForLetter(char letter, bool wait) {
  if (!WaitUntilIdle(PREVIOUS_JOB_WAIT)) return false;
  if (DriveHandle == platform::NO_VOLUME) DriveHandle = OpenDriveVolume(letter);
  if (DriveHandle == platform::NO_VOLUME) return false;
  return Launch(wait);
}

bool JobWorker::CurrentJobEnded() const {
  if (!current_) return true;
  std::lock_guard lock(current_->mutex);
  return current_->ended;
}

void JobWorker::OnJobDone(std::intptr_t end) {
  if (end == JOB_END && CurrentJobEnded()) hlx::CloseDriveHandle();
}

bool JobWorker::Run(ScanStep step) {
  JobCode = step == ScanStep::DriveInfo ? JOB_SCAN_DRIVE_INFO : JOB_SCAN_INQUIRY;
  return StartDriveJob(true) && LastJobFinished();
}

bool JobWorker::RunForLetter(ScanStep step, char letter) {
  JobCode = step == ScanStep::DriveInfo ? JOB_SCAN_DRIVE_INFO : JOB_SCAN_INQUIRY;
  return StartDriveJobForLetter(letter, true) && LastJobFinished();
}

void JobWorker::CloseDriveHandle() {
  if (current_) {
    std::lock_guard lock(current_->mutex);
    if (!current_->ended) {
      current_->closeAtEnd = true;
      return;
    }
  }
  hlx::CloseDriveHandle();
}

}  // namespace hlx
