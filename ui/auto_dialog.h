#pragma once
// The automatic mode: a hidden dialog whose initialisation checks and updates exactly one drive without
// asking anything, and whose completion handler ends the program with exit code 0 after a successful
// update and 1 in every other case. It never restarts the computer.

#include <cstdint>
#include <memory>
#include <string>

#include "ui/dialog_base.h"
#include "ui/run_setup.h"
#include "update/firmware_files.h"
#include "update/job_worker.h"

namespace hlx {

class CDlgIndicater;

inline constexpr int EXIT_UPDATED = 0;
inline constexpr int EXIT_NOT_UPDATED = 1;

class CAutoDlg final : public CDialogBase, public JobOwner {
 public:
  // Creates the hidden window at once; the whole check, and the start of the update, run inside.
  CAutoDlg();
  ~CAutoDlg() override;

  // JobOwner
  void PostJobDone(std::uintptr_t result, std::intptr_t end) override;
  int ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) override;

  bool UpdateDone() const { return m_bUpdateDone != 0; }

 protected:
  bool OnInitDialog() override;
  bool OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;

 private:
  void CheckAndStartUpdate();
  void DecideAndStart(char letter);
  void OnJobDone(std::uintptr_t result, std::intptr_t end);
  void OnTransferStarted();
  void OnUpdated();
  void OnUpdateFailed();
  std::intptr_t OnQueryEndSession();
  void CloseProgressWindow();
  // Ends the run: the screen saver back as it was, and the quit request with `exitCode`.
  void EndRun(int exitCode);
  // Shows the text in a box, closes this dialog and ends the run with exit code 1.
  void StopWithMessage(int textId, const std::string& suffix = {});

  std::string m_szFileVersion;
  std::string m_szDriveVersion;
  ScreenSaverSwitch screenSaver_;
  int m_bUpdateDone = 0;
  JobWorker worker_{*this};
  std::unique_ptr<CDlgIndicater> indicator_;
};

}  // namespace hlx
