#pragma once
// The main dialog: the whole interactive mode. It warns the user, sets up the run, lists the drives found,
// shows the selected drive's firmware beside the version that the image would install, starts the update
// when asked and follows the job's notifications until the computer restarts or the user closes it. It
// never sends a drive command itself: every drive operation is a job.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "resources/layouts.h"
#include "ui/job_dialog.h"
#include "ui/updater_states.h"

namespace hlx {

// The system menu item that opens the version information.
inline constexpr std::uintptr_t IDM_ABOUTBOX = 0x0010;
// Keys that press the dialog's buttons on a terminal.
inline constexpr char UPDATE_HOT_KEY = 'u';
inline constexpr char CLOSE_HOT_KEY = 'q';

class CUpdaterDlg final : public CJobDialog {
 public:
  using State = UpdaterState;

  // `publishWindow` stores the dialog's window where a later start of the program finds it.
  explicit CUpdaterDlg(std::function<void(platform::WindowRef)> publishWindow);
  ~CUpdaterDlg() override;

  State CurrentState() const { return state_; }
  // The list entry whose drive the dialog examines (DriveTable entry of the same index).
  int SelectedDrive() const { return m_nSelectedDrive; }

 protected:
  bool OnInitDialog() override;
  bool OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;
  bool PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam) override;
  void OnJobResult(std::uintptr_t result, const JobResult* ended) override;
  bool EndSessionAllowed() const override;
  void OnCancel() override;
  void OnOK() override;

 private:
  bool SetUpAndDiscover();
  void AddSystemMenuItem();
  void OnDriveChosen();
  bool PrepareVersionCheck();
  void DecideUpdate(const JobResult& identity);
  // Whether the decision's identity read is still the one awaited: no other drive chosen since.
  bool AwaitingDecision() const;
  // The disc check of the decision: true unless a check that has ended showed no disc.
  bool IsDiscInDrive();
  void ShowVersions();
  void OnUpdateButton();
  void StartUpdate();
  void OnUpdated();
  void OnUpdateFailed();
  void RestartAfterUpdate();
  // Enters `state`: its row of the state table decides which controls are usable.
  void ApplyState(State state);
  // Ends the dialog with `result` when the state lets `acts` end it, once no job runs.
  void CloseWhenIdle(int result, bool acts);
  void CloseSelf();
  // "firmware file not found" with the path tried.
  void ShowImageMissing();

  std::function<void(platform::WindowRef)> publishWindow_;
  std::string m_szImagePath;
  std::string m_szLoaderPath;
  std::string m_szFileVersion;
  std::string m_szDriveVersion;
  std::string m_szDriveIdent;
  int m_nSelectedDrive = 0;
  State state_ = State::Initialising;
  // A decision has been shown: later failures of a check keep the dialog and its texts.
  bool decidedOnce_ = false;
  // What the decision for the selected drive approved; none until a decision offered the update, and
  // none again once another drive is chosen. Only the update job gets it.
  std::shared_ptr<const ApprovedUpdate> decision_;
  // Identity jobs started whose answer has not come yet: only the answer of the last one is decided on.
  int identityJobsPending_ = 0;
  int identityEntry_ = 0;  // the list entry whose identity the last identity job reads
};

}  // namespace hlx
