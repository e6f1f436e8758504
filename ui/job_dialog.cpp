#include "ui/job_dialog.h"

#include "drive/scsi_transport.h"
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

CJobDialog::~CJobDialog() {
  // A job uses the buffers, the volume and this dialog until its very end; buffers that a job which never
  // ended may still write are left to the end of the process rather than freed under it.
  const bool jobsEnded = worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT);
  worker_.CloseDriveHandle();
  indicator_.reset();
  screenSaver_.Restore();
  if (runHeld_) platform::Seams().session->EndRun();
  if (jobsEnded) ReleaseTransferBuffers();
  if (ownerSlot_ == this) ownerSlot_ = nullptr;
}

CJobDialog::SetupOutcome CJobDialog::SetUpRun() {
  if (AnotherUpdaterRuns()) return SetupOutcome::AnotherUpdater;
  screenSaver_.TurnOffForRun(*this);
  platform::Seams().session->HoldOffForRun(m_hWnd, LoadText(IDS_EXIT_WINDOWS_LATER));
  runHeld_ = true;
  return PrepareDriveAccess() ? SetupOutcome::Ready : SetupOutcome::NoBuffers;
}

void CJobDialog::MarkUpdateDone() {
  m_bUpdateDone = 1;
  platform::Seams().session->AllowShutdown();
}

void CJobDialog::PostJobDone(std::uintptr_t result, std::intptr_t end) {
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
  return Host().ShowMessageBox(m_hWnd, text, caption, type);
}

bool CJobDialog::OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) {
  switch (message) {
    case WM_JOB_DONE:
      worker_.OnJobDone(lParam);
      OnJobResult(wParam);
      result = 0;
      return true;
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

bool CJobDialog::StartJobForDrive(int entry, bool wait) {
  if (AccessMethod != ACCESS_PASSTHROUGH) return worker_.StartDriveJob(wait);
  // A volume that an earlier job left open may be another drive's: the job opens the one it is for.
  if (!worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT)) return false;
  worker_.CloseDriveHandle();
  const auto letter = static_cast<char>(DriveTable[static_cast<std::size_t>(entry)].Letter);
  return worker_.StartDriveJobForLetter(letter, wait);
}

bool CJobDialog::MayWriteFirmware() {
  if (platform::Seams().volumes->CanWriteFirmware()) return true;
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
  if (UpdateDone()) return ALLOW_END_SESSION;
  ShowTextBox(IDS_EXIT_WINDOWS_LATER, win::MB_ICONEXCLAMATION | win::MB_OK);
  return REFUSE_END_SESSION;
}

}  // namespace hlx
