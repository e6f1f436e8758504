#include "update/job_worker.h"

#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

#include "drive/command_failure.h"
#include "drive/drive_commands.h"
#include "platform/platform.h"
#include "update/firmware_transfer.h"
#include "update/update_decision.h"
#include "update/update_messages.h"

namespace hlx {

JobOwner* AutoDialog = nullptr;
JobOwner* MainDialog = nullptr;

namespace {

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

JobResult ReadIdentity() {
  JobResult result;
  result.identityValid = ScsiInquiry(INQUIRY_FULL_LENGTH);
  // Copied whether or not the INQUIRY completed: the requester judges the data by identityValid.
  std::memcpy(result.identity.data(), ReadBuffer, IDENTITY_COPY_SIZE);
  if (!result.identityValid) FormatCommandFailure(result.failureReport);
  result.message = JOB_RESULT_IDENTITY;
  return result;
}

// The update writes only what was approved, and only to the drive it was approved for: that drive is
// asked again who it is and what it runs right before anything is sent to it.
std::uintptr_t RunApprovedUpdate(const DriveJob& job, JobOwner& owner) {
  const ApprovedUpdate* approved = job.approved.get();
  if (approved == nullptr) return JOB_RESULT_UPDATE_FAILED;
  if (!ScsiInquiry(INQUIRY_FULL_LENGTH)) {
    ShowCommandFailure(owner);
    return JOB_RESULT_UPDATE_FAILED;
  }
  if (!StillApproved(*approved, job.drive, ReadBuffer)) return JOB_RESULT_NOT_NEEDED;
  return RunFirmwareUpdate(owner, *approved) ? JOB_RESULT_UPDATED : JOB_RESULT_UPDATE_FAILED;
}

}  // namespace

bool RunDiscCheck() {
  // The first pair only wakes the drive up; their outcome says nothing yet.
  ScsiReadDiscInfo();
  ReadTrackInfo();
  for (bool (*check)() : {ScsiReadDiscInfo, ReadTrackInfo, ScsiReadToc, ScsiTestUnitReady}) {
    if (FailedWithNoMedium(check())) return false;
  }
  ReadBuffer[MEDIA_STATUS_BYTE] = MEDIA_STATUS_UNSET;
  return !(ScsiGetEventStatus() && (ReadBuffer[MEDIA_STATUS_BYTE] & MEDIA_PRESENT_BIT) == 0);
}

JobResult RunDriveJob(const DriveJob& job, JobOwner& owner) {
  TargetAddress = ScsiAddress{job.drive.HaId, job.drive.Target, job.drive.Lun};
  JobResult result;
  switch (job.code) {
    case JOB_SCAN_INQUIRY:
      ScsiInquiryAtScanAddress();
      return result;
    case JOB_SCAN_DRIVE_INFO:
      ScsiReadDriveInfoAtScanAddress();
      return result;
    case JOB_DISC_CHECK:
      result.discPresent = RunDiscCheck();
      result.message = JOB_RESULT_NONE;
      return result;
    case JOB_READ_IDENTITY:
      return ReadIdentity();
    case JOB_UPDATE:
      result.message = RunApprovedUpdate(job, owner);
      return result;
    default:
      result.message = JOB_RESULT_NONE;
      return result;
  }
}

// The workers' way to their owner, shared by the owner's JobWorker and every worker it started. The owner
// cuts it before it goes: a worker that outlives its owner then talks to nobody. It also carries the
// results of ended jobs to the owner's thread, in the order of their final messages.
class JobWorker::OwnerLink final : public JobOwner {
 public:
  explicit OwnerLink(JobOwner& owner) : owner_(&owner) {}

  // No call reaches the owner after this returns; a call in progress (a message box the user still
  // answers) is waited for. The lock is never held during a call, so the owner's thread can take results
  // meanwhile.
  void Cut() {
    std::unique_lock lock(mutex_);
    owner_ = nullptr;
    idle_.wait(lock, [this] { return callsInProgress_ == 0; });
  }
  void ReportTransferProgress(const TransferProgress& progress) override {
    WithOwner([&](JobOwner& owner) { owner.ReportTransferProgress(progress); });
  }
  void PostJobDone(std::uintptr_t result, std::intptr_t end) override {
    WithOwner([&](JobOwner& owner) { owner.PostJobDone(result, end); });
  }
  int ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) override {
    int answer = 0;
    WithOwner([&](JobOwner& owner) { answer = owner.ShowOwnedMessage(text, caption, type); });
    return answer;
  }
  // The result is queued before its final message goes out, so the owner finds it when the message comes.
  void PostFinal(JobResult result) {
    const std::uintptr_t message = *result.message;
    {
      std::lock_guard lock(mutex_);
      if (!owner_) return;
      ended_.push_back(std::move(result));
    }
    PostJobDone(message, JOB_END);
  }
  std::optional<JobResult> TakeEnded() {
    std::lock_guard lock(mutex_);
    if (ended_.empty()) return std::nullopt;
    JobResult result = std::move(ended_.front());
    ended_.pop_front();
    return result;
  }

 private:
  template <class Call>
  void WithOwner(Call call) {
    JobOwner* owner = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!owner_) return;
      owner = owner_;
      ++callsInProgress_;
    }
    call(*owner);
    std::lock_guard lock(mutex_);
    --callsInProgress_;
    idle_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  JobOwner* owner_;              // guarded by mutex_
  int callsInProgress_ = 0;      // guarded by mutex_
  std::deque<JobResult> ended_;  // guarded by mutex_
};

// One worker's life. `ended` turns true once the job has sent its last command; a close of DriveHandle
// asked for before that is carried out by the worker itself at that point. The worker owns a share of this
// record and of the link, so neither goes while it runs.
struct JobWorker::Job {
  platform::CompletionSignal done;
  mutable std::mutex mutex;
  bool ended = false;       // guarded by mutex
  bool closeAtEnd = false;  // guarded by mutex
  JobResult result;         // written by the worker before `done` is raised; read only after
  std::thread thread;       // used by the owner's thread only
};

JobWorker::JobWorker(JobOwner& owner) : link_(std::make_shared<OwnerLink>(owner)) {}

JobWorker::~JobWorker() {
  link_->Cut();
  if (!current_ || !current_->thread.joinable()) return;
  // An ended worker is joined; one still held by the drive keeps its own share of what it uses.
  if (current_->done.IsRaised()) current_->thread.join();
  else current_->thread.detach();
}

void JobWorker::CutOffOwner() { link_->Cut(); }

bool JobWorker::IsBusy() const { return current_ && !current_->done.IsRaised(); }

bool JobWorker::LastJobFinished() const { return lastJobFinished_; }

std::optional<JobResult> JobWorker::WaitedResult() const {
  if (!current_ || !current_->done.IsRaised()) return std::nullopt;
  return current_->result;
}

std::optional<JobResult> JobWorker::TakeEndedResult() { return link_->TakeEnded(); }

bool JobWorker::WaitUntilIdle(platform::Milliseconds timeout) {
  if (!IsBusy()) return true;
  return platform::Seams().clock->WaitFor(current_->done, timeout);
}

bool JobWorker::Launch(DriveJob job, bool wait) {
  // The previous worker has ended (the starters wait for it): it is joined before the next one starts.
  if (current_ && current_->thread.joinable()) current_->thread.join();
  auto record = std::make_shared<Job>();
  try {
    record->thread = std::thread([record, link = link_, job = std::move(job)] {
      JobResult result = RunDriveJob(job, *link);
      {
        std::lock_guard lock(record->mutex);
        record->ended = true;
        if (record->closeAtEnd) hlx::CloseDriveHandle();
      }
      // The final message goes out before the signal, so that nobody starts the next job (or lets the
      // owner go) while this worker still talks to its owner.
      if (result.message) link->PostFinal(result);
      record->result = std::move(result);
      record->done.Raise();
    });
  } catch (const std::system_error&) {
    return false;
  }
  current_ = record;
  lastJobFinished_ = !wait || platform::Seams().clock->WaitFor(record->done, JOB_WAIT_TIMEOUT);
  return true;
}

bool JobWorker::StartDriveJob(DriveJob job, bool wait) {
  if (!WaitUntilIdle(PREVIOUS_JOB_WAIT)) return false;
  return Launch(std::move(job), wait);
}

bool JobWorker::StartDriveJobForLetter(DriveJob job, bool wait) {
  if (!WaitUntilIdle(PREVIOUS_JOB_WAIT)) return false;
  if (DriveHandle == platform::NO_VOLUME) DriveHandle = OpenDriveVolume(static_cast<char>(job.drive.Letter));
  if (DriveHandle == platform::NO_VOLUME) return false;
  return Launch(std::move(job), wait);
}

bool JobWorker::CurrentJobEnded() const {
  if (!current_) return true;
  std::lock_guard lock(current_->mutex);
  return current_->ended;
}

void JobWorker::OnJobDone(std::intptr_t end) {
  if (end == JOB_END && CurrentJobEnded()) hlx::CloseDriveHandle();
}

namespace {
DriveJob ScanJob(ScanStep step, char letter = 0) {
  DriveJob job;
  job.code = step == ScanStep::DriveInfo ? JOB_SCAN_DRIVE_INFO : JOB_SCAN_INQUIRY;
  job.drive.Letter = static_cast<std::uint8_t>(letter);
  return job;
}
}  // namespace

bool JobWorker::Run(ScanStep step) { return StartDriveJob(ScanJob(step), true) && LastJobFinished(); }

bool JobWorker::RunForLetter(ScanStep step, char letter) {
  return StartDriveJobForLetter(ScanJob(step, letter), true) && LastJobFinished();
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
