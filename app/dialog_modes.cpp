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
}

int DialogModes::RunMessageLoop() { return platform::Seams().host->RunMessageLoop(); }

}  // namespace hlx
