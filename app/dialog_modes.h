#pragma once
// The two modes as the program runs them: the hidden automatic-mode dialog, and the interactive mode.

#include <memory>

#include "app/updater_app.h"

namespace hlx {

class CAutoDlg;

class DialogModes final : public AppModes {
 public:
  DialogModes();
  ~DialogModes() override;

  platform::WindowRef CreateAutomaticDialog(CUpdaterApp& app) override;
  void HideWindow(platform::WindowRef window) override;
  // Runs the main dialog modally; it publishes its window as soon as it exists.
  void RunInteractiveDialog(CUpdaterApp& app) override;
  int RunMessageLoop() override;

 private:
  std::unique_ptr<CAutoDlg> autoDialog_;
};

}  // namespace hlx
