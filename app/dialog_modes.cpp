#include "app/dialog_modes.h"

#include "platform/platform.h"
#include "platform/win_defs.h"
#include "platform/window_host.h"
#include "ui/auto_dialog.h"
#include "ui/updater_dialog.h"

namespace hlx {

DialogModes::DialogModes() = default;
DialogModes::~DialogModes() = default;

platform::WindowRef DialogModes::CreateAutomaticDialog(CUpdaterApp&) {
  autoDialog_ = std::make_unique<CAutoDlg>();
  return autoDialog_->Window();
}

void DialogModes::HideWindow(platform::WindowRef window) { platform::Seams().host->ShowWindow(window, win::SW_HIDE); }

void DialogModes::RunInteractiveDialog(CUpdaterApp& app) {
  CUpdaterDlg dialog([&app](platform::WindowRef window) { app.PublishMainWindow(window); });
  dialog.DoModal();
  dialog.WaitForJobs(PREVIOUS_JOB_WAIT);
  interactiveFacts_ = dialog.Facts();
}

int DialogModes::RunMessageLoop() { return platform::Seams().host->RunMessageLoop(); }

// The automatic mode's job may still be on its way to its end (a request from outside ended the loop
// first): its outcome counts, so it is waited for.
void DialogModes::ReportSummary(bool interrupted) {
  std::optional<RunFacts> facts = interactiveFacts_;
  if (autoDialog_) {
    autoDialog_->WaitForJobs(PREVIOUS_JOB_WAIT);
    facts = autoDialog_->Facts();
  }
  if (facts) platform::Seams().host->ReportOutcome(SummaryLine(*facts, interrupted));
}

}  // namespace hlx
