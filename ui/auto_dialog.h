#pragma once
// The automatic mode: a hidden dialog whose initialisation checks and updates exactly one drive without
// asking anything, and whose completion handler ends the program with exit code 0 after a successful
// update and 1 in every other case. It never restarts the computer.

#include <cstdint>
#include <string>

#include "ui/job_dialog.h"

namespace hlx {

inline constexpr int EXIT_UPDATED = 0;
inline constexpr int EXIT_NOT_UPDATED = 1;

class CAutoDlg final : public CJobDialog {
 public:
  // Creates the hidden window at once; the whole check, and the start of the update, run inside.
  CAutoDlg();
  ~CAutoDlg() override;

  // Whether the window exists: a mode whose window could not be made has already ended its run.
  bool Created() const { return created_; }

 protected:
  bool OnInitDialog() override;
  void OnJobResult(std::uintptr_t result, const JobResult* ended) override;

 private:
  void CheckAndStartUpdate();
  void DecideAndStart(char letter);
  void OnUpdated();
  void OnUpdateFailed();
  // Ends the run: the screen saver back as it was, and the quit request with `exitCode`.
  void EndRun(int exitCode);
  // Shows the text in a box, closes this dialog and ends the run with exit code 1.
  void StopWithMessage(int textId, const std::string& suffix = {});
  // The same after a box that was already shown.
  void StopAfterMessage();
  // The main image's full path, as the user knows the file that was looked for.
  static std::string ImagePathShown();

  std::string m_szFileVersion;
  std::string m_szDriveVersion;
  bool created_ = false;
};

}  // namespace hlx
