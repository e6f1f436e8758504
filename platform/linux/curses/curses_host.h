#pragma once
// The full-screen terminal front end's window host (ncursesw), for a program whose standard input and
// output are both terminals. Dialogs are drawn from their sketches as framed windows, message boxes as
// centred modal boxes on top, and the whole screen is drawn again after every change and every resize.
// Keys: Tab and Shift-Tab move the focus, the arrow keys choose a list entry, Enter presses the focused
// button (elsewhere it is the dialog's OK), Escape goes to the dialog as its Escape key, F1, Alt-Space
// and v choose the system menu's extra item, 1-9 choose a list entry, a button's letter presses it; in a
// box y / n / o / c press its buttons and Enter the focused one, which is the safe answer when it opens.
// Only the user-interface thread (the one that made the host) touches curses: a box asked for on another
// thread is shown by the user-interface thread, and the asking thread waits for its answer.
// Nothing typed before a box or a dialog was drawn answers it: when a box opens, a modal run begins or the
// user-interface thread comes back from a wait, no key is read until the screen is drawn again, and the
// keys typed until then are dropped right before that drawing. Before such a wait the screen is drawn as
// it stands, so that a box already answered never stays up while the program works.

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/dialog_keys.h"
#include "platform/linux/screen_model.h"
#include "platform/linux/terminal_window_store.h"
#include "platform/message_queue.h"
#include "platform/window_host.h"

typedef struct screen SCREEN;

namespace hlx::platform::linux_host {

class CursesHost final : public TerminalWindowStore<HostedWindow> {
 public:
  CursesHost();
  ~CursesHost() override;
  CursesHost(const CursesHost&) = delete;
  CursesHost& operator=(const CursesHost&) = delete;

  // Whether the terminal named by TERM can be drawn on: it is known and places the cursor.
  static bool TerminalCanDraw();

  WindowRef CreateModelessDialog(int templateId, DialogProc& proc) override;
  int RunModalDialog(int templateId, DialogProc& proc) override;
  void EndDialog(WindowRef window, int result) override;
  void ShowWindow(WindowRef window, int showCommand) override;
  void DestroyDialog(WindowRef window) override;
  int RunMessageLoop() override;
  int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) override;
  void SetControlText(WindowRef window, int controlId, const std::string& text) override;
  void SetProgressRange(WindowRef window, int controlId, int low, int high) override;
  void SetProgressPosition(WindowRef window, int controlId, int position) override;
  void AdvanceProgress(WindowRef window, int controlId, int delta) override;
  void ShowBytesWritten(WindowRef window, std::uint64_t written, std::uint64_t total) override;
  void EnableSystemClose(WindowRef window, bool enabled) override;
  void DescribeDialog(WindowRef window, const DialogSketch& sketch) override;
  // Written on standard error: while the screen is drawn it is kept and comes out once the screen is
  // given back, so it stays on the terminal after the program.
  void ReportOutcome(const std::string& line) override;
  // Shown on the screen at once (in the progress window where one is up) and kept as a line for afterwards.
  void ShowNotice(const std::string& line) override;
  // ScreenAroundWaits
  void BeforeWait() override;
  void AfterWait() override;

 private:
  struct BoxRequest {
    std::string text;
    std::string caption;
    unsigned type = 0;
    std::promise<int> answer;
  };
  struct Key {
    int code = 0;
    bool function = false;  // a curses key code (KEY_*), not a character
  };

  void EnterScreen();
  void LeaveScreen();
  // LeaveScreen's work, for a caller that holds the terminal release already.
  void GiveScreenBack();
  void MarkChanged(HostedWindow& state) override;

  // Handles the next queued message, due timer or typed key; false at the quit request (its code in
  // `exitCode`).
  bool Pump(int& exitCode);
  // Pumps until `done` comes true (true) or the quit request comes (false).
  bool RunLoopUntil(const std::function<bool()>& done, int& exitCode);
  void Redraw();

  int RunBox(const std::string& text, const std::string& caption, unsigned type);
  void ServeBoxRequests();

  void ReadKeys();
  void HandleBoxKey(const Key& key);
  void HandleDialogKey(const Key& key);
  // The message that a key sends to the active dialog, if any; moves the focus or the list on the way.
  std::optional<DialogCommand> CommandFor(const Key& key, HostedWindow& dialog);
  static const ControlSketch* FocusedControl(const HostedWindow& dialog);
  static void MoveFocus(HostedWindow& dialog, int step);
  static std::optional<DialogCommand> StepList(HostedWindow& dialog, int listId, int step);

  std::vector<WindowRef> modalWindows_;  // the innermost modal run last
  bool changed_ = true;  // guarded by mutex_
  std::deque<BoxRequest> boxRequests_;  // guarded by mutex_
  std::string notice_;  // guarded by mutex_
  int pumping_ = 0;  // loops running on the user-interface thread, which serve box requests; guarded by mutex_
  bool loopsOver_ = false;  // a quit request has ended the loops; guarded by mutex_
  // Only on the user-interface thread:
  std::vector<BoxView> boxes_;  // the innermost box last
  int loopDepth_ = 0;
  bool discardBeforeDraw_ = false;  // the keys typed so far answer nothing: they go at the next drawing
  SCREEN* screen_ = nullptr;
  int savedStandardError_ = -1;
  std::FILE* heldStandardError_ = nullptr;
};

}  // namespace hlx::platform::linux_host
