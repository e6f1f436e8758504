#include "ui/job_dialog.h"

#include "drive/drive_access.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/texts.h"
#include "ui/progress_dialog.h"

namespace hlx {

namespace {
// Answers to the shutdown query.
constexpr std::intptr_t ALLOW_END_SESSION = 1;
constexpr std::intptr_t REFUSE_END_SESSION = 0;
}  // namespace

CJobDialog::CJobDialog(int templateId, JobOwner*& ownerSlot, CDlgIndicater*& indicatorSlot)
    : CDialogBase(templateId), ownerSlot_(ownerSlot), indicatorSlot_(indicatorSlot) {
  ownerSlot_ = this;
}

void CJobDialog::LetGoOfJobs() {
  if (jobsLetGo_) return;
  jobsLetGo_ = true;
  jobsEnded_ = worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT);
  worker_.CutOffOwner();
}

CJobDialog::~CJobDialog() {
  // A job uses the buffers and the volume until its very end; buffers that a job which never ended may
  // still write are left to the end of the process rather than freed under it. Such a job no longer
  // reaches this dialog, and keeps its own share of the worker's records.
  LetGoOfJobs();
  const bool jobsEnded = jobsEnded_;
  worker_.CloseDriveHandle();
  indicator_.reset();
  screenSaver_.Restore();
  if (runHeld_) platform::Seams().session->EndRun();
  if (jobsEnded) ReleaseDriveAccess();
  if (ownerSlot_ == this) ownerSlot_ = nullptr;
}

CJobDialog::SetupOutcome CJobDialog::SetUpRun() {
  if (AnotherUpdaterRuns()) return SetupOutcome::AnotherUpdater;
  screenSaver_.TurnOffForRun(*this);
  platform::Seams().session->HoldOffForRun(m_hWnd, LoadText(IDS_EXIT_WINDOWS_LATER));
  runHeld_ = true;
  return SetUpDriveAccess() ? SetupOutcome::Ready : SetupOutcome::NoBuffers;
}

void CJobDialog::MarkUpdateDone() {
  m_bUpdateDone = 1;
  platform::Seams().session->AllowShutdown();
}

RunFacts CJobDialog::Facts() const {
  std::lock_guard lock(factsMutex_);
  return facts_;
}

void CJobDialog::NoteDecision(char letter, const std::string& driveVersion, const std::string& imageVersion,
                              bool notNewer) {
  std::lock_guard lock(factsMutex_);
  facts_.letter = letter;
  facts_.driveVersion = driveVersion;
  facts_.imageVersion = imageVersion;
  facts_.outcome = notNewer ? RunOutcome::NotNewer : RunOutcome::NothingWritten;
  facts_.report.clear();
}

void CJobDialog::NoteStop(const std::string& text) {
  std::lock_guard lock(factsMutex_);
  if (facts_.outcome == RunOutcome::NothingWritten) facts_.outcome = RunOutcome::Failed;
  facts_.report = OnOneLine(text);
}

// Noted as the worker reports it: a request from outside may end the program before the message is
// handled, and the summary still says what happened to the drive.
void CJobDialog::PostJobDone(std::uintptr_t result, std::intptr_t end) {
  if (result == JOB_RESULT_UPDATED || result == JOB_RESULT_UPDATE_FAILED) {
    std::lock_guard lock(factsMutex_);
    const bool updated = result == JOB_RESULT_UPDATED;
    facts_.outcome = updated ? RunOutcome::Updated : RunOutcome::Failed;
    facts_.report = updated ? std::string() : lastJobMessage_;
    lastJobMessage_.clear();
  }
  Host().PostToWindow(m_hWnd, WM_JOB_DONE, result, end);
}

void CJobDialog::ReportTransferProgress(const TransferProgress& progress) {
  {
    std::lock_guard lock(progressMutex_);
    latestProgress_ = progress;
    if (progressQueued_) return;
    progressQueued_ = true;
  }
  Host().PostToWindow(m_hWnd, WM_TRANSFER_PROGRESS, 0, 0);
}

// Also called when the progress window opens: the reports that came before it (their message handled
// while there was no window) are not lost.
void CJobDialog::ShowLatestTransferProgress() {
  TransferProgress progress;
  {
    std::lock_guard lock(progressMutex_);
    progress = latestProgress_;
    progressQueued_ = false;
  }
  if (indicator_ && progress.total != 0) indicator_->ShowBytesWritten(progress.written, progress.total);
}

int CJobDialog::ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) {
  {
    std::lock_guard lock(factsMutex_);
    lastJobMessage_ = OnOneLine(text);
  }
  return Host().ShowMessageBox(m_hWnd, text, caption, type);
}

bool CJobDialog::OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) {
  switch (message) {
    case WM_JOB_DONE: {
      worker_.OnJobDone(lParam);
      const std::optional<JobResult> ended = lParam == JOB_END ? worker_.TakeEndedResult() : std::nullopt;
      OnJobResult(wParam, ended ? &*ended : nullptr);
      result = 0;
      return true;
    }
    case WM_TRANSFER_PROGRESS:
      ShowLatestTransferProgress();
      result = 0;
      return true;
    case win::WM_QUERYENDSESSION:
      result = OnQueryEndSession();
      return true;
    case win::WM_POWERBROADCAST:
      if (wParam != win::PBT_APMQUERYSUSPEND) return false;
      result = win::BROADCAST_QUERY_DENY;  // never suspend while an updater runs
      return true;
    default:
      return false;
  }
}

bool CJobDialog::StartJobForDrive(std::uint32_t code, int entry, bool wait,
                                  std::shared_ptr<const ApprovedUpdate> approved) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= static_cast<int>(DRIVE_TABLE_SIZE)) return false;
  DriveJob job{code, FoundDrive(entry), std::move(approved)};
  if (!ReachesDrivesByVolume()) return worker_.StartDriveJob(std::move(job), wait);
  // A volume that an earlier job left open may be another drive's: the job opens the one it is for.
  if (!worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT)) return false;
  worker_.CloseDriveHandle();
  return worker_.StartDriveJobForLetter(std::move(job), wait);
}

bool CJobDialog::MayWriteFirmware() {
  if (platform::Seams().volumes->CanWriteFirmware()) return true;
  NoteStop(LoadText(IDS_LIMITED_USER));
  ShowTextBox(IDS_LIMITED_USER, win::MB_ICONEXCLAMATION | win::MB_OK);
  return false;
}

void CJobDialog::ShowProgressWindow() {
  indicator_ = std::make_unique<CDlgIndicater>();
  indicatorSlot_ = indicator_.get();
  indicator_->CreateModeless();
  Host().ShowWindow(indicator_->Window(), win::SW_SHOW);
  ShowLatestTransferProgress();
}

void CJobDialog::CloseProgressWindow() {
  if (indicatorSlot_) PostSystemClose(indicatorSlot_->Window());
}

std::intptr_t CJobDialog::OnQueryEndSession() {
  if (EndSessionAllowed()) return ALLOW_END_SESSION;
  ShowTextBox(IDS_EXIT_WINDOWS_LATER, win::MB_ICONEXCLAMATION | win::MB_OK);
  return REFUSE_END_SESSION;
}

}  // namespace hlx
