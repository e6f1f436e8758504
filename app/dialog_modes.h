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
  // Until the main dialog exists, the interactive mode shows its warning prompt and ends.
  void RunInteractiveDialog(CUpdaterApp& app) override;
  int RunMessageLoop() override;

 private:
  std::unique_ptr<CAutoDlg> autoDialog_;
};

}  // namespace hlx
