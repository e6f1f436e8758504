#pragma once
// The main dialog: the whole interactive mode. It warns the user, sets up the run, lists the drives found,
// shows the selected drive's firmware beside the version that the image would install, starts the update
// when asked and follows the job's notifications until the computer restarts or the user closes it. It
// never sends a drive command itself: every drive operation is a job.

#include <cstdint>
#include <functional>
#include <string>

#include "resources/layouts.h"
#include "ui/job_dialog.h"

namespace hlx {

// The system menu item that opens the version information.
inline constexpr std::uintptr_t IDM_ABOUTBOX = 0x0010;
// Keys that press the dialog's buttons on a terminal.
inline constexpr char UPDATE_HOT_KEY = 'u';
inline constexpr char CLOSE_HOT_KEY = 'q';

class CUpdaterDlg final : public CJobDialog {
 public:
  enum class State { Initialising, ReadingIdentity, Ready, Updating, Writing, Restarting, Closing };

  // `publishWindow` stores the dialog's window where a later start of the program finds it.
  explicit CUpdaterDlg(std::function<void(platform::WindowRef)> publishWindow);
  ~CUpdaterDlg() override;

  State CurrentState() const { return state_; }

 protected:
  bool OnInitDialog() override;
  bool OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;
  bool PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam) override;
  void OnJobResult(std::uintptr_t result) override;
  void OnCancel() override;
  void OnOK() override;

 private:
  bool SetUpAndDiscover();
  void AddSystemMenuItem();
  void OnDriveChosen();
  bool PrepareVersionCheck();
  void DecideUpdate();
  bool IsDiscInDrive();
  void ShowVersions();
  void OnUpdateButton();
  void OnUpdated();
  void OnUpdateFailed();
  void RestartAfterUpdate();
  // The controls, and the system menu's Close, as the update leaves them: usable or not.
  void EnableControls(bool enabled);
  // Whether the dialog may end now: never while the update runs or after it succeeded.
  bool MayClose() const;
  void CloseWhenIdle(int result);
  void CloseSelf();
  // "firmware file not found" with the path tried.
  void ShowImageMissing();

  std::function<void(platform::WindowRef)> publishWindow_;
  std::string m_szImagePath;
  std::string m_szLoaderPath;
  std::string m_szFileVersion;
  std::string m_szDriveVersion;
  std::string m_szDriveIdent;
  State state_ = State::Initialising;
  // A decision has been shown: later failures of a check keep the dialog and its texts.
  bool decidedOnce_ = false;
  // Identity jobs started whose answer has not come yet: only the answer of the last one is decided on.
  int identityJobsPending_ = 0;
};

}  // namespace hlx
