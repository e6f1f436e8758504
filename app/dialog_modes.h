#pragma once
// The two modes as the program runs them: the hidden automatic-mode dialog, and the interactive mode.

#include <memory>
#include <optional>

#include "app/updater_app.h"
#include "ui/run_summary.h"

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

  // Once the mode has ended: one line that sums its run up, where the window host keeps such a line (a
  // terminal, a log). `interrupted` when a request from outside ended the program. Nothing when no mode
  // ran (another copy runs).
  void ReportSummary(bool interrupted);

 private:
  std::unique_ptr<CAutoDlg> autoDialog_;
  std::optional<RunFacts> interactiveFacts_;
};

}  // namespace hlx
