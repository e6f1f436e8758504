#pragma once
// The plain terminal front end's window host. A dialog run modally is printed as lines (its caption, its
// controls row by row) whenever it changed and waits for keys; a message box is written with its caption
// and text and waits for the answer. Keys are typed as lines: y / n answer a box's Yes / No, an empty line
// (Enter) its OK or its safe default, a digit 1-9 chooses that entry of the dialog's list, a letter presses
// the button that the dialog gave it, v opens the system menu's extra item, Enter alone is the dialog's OK.
// Without a terminal on standard input nothing is read: a box is one line on standard error and takes its
// safe answer (No, Cancel, OK). A visible window with a progress bar is shown as one line (its last text
// and the bar), rewritten as it changes, never while a box waits for its answer. Where standard error is
// no terminal (a log), nothing is rewritten: every line names the program, a box is one line and the
// progress a line every few seconds.
// Nothing typed before a box or a dialog was shown answers it: the lines typed so far are dropped right
// before a box is written, and before the dialog is printed again after a new modal run began or the
// user-interface thread waited (the dialog is printed as it stands before such a wait).

#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_state.h"
#include "platform/linux/terminal_input.h"
#include "platform/linux/terminal_window_store.h"
#include "platform/message_queue.h"
#include "platform/window_host.h"

namespace hlx::platform::linux_host {

// A window of the line host: its dialog's state, and what the line host prints of it.
struct ConsoleWindow : TerminalWindow {
  bool hasProgress = false;
  bool changed = true;  // not printed since it last changed
  std::string lastText;
};

class ConsoleHost final : public TerminalWindowStore<ConsoleWindow> {
 public:
  // `terminal`: where the keys are typed (standard input unless a test gives its own terminal).
  explicit ConsoleHost(int terminal = STDIN_FILENO);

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
  void EnableSystemClose(WindowRef window, bool enabled) override;
  void DescribeDialog(WindowRef window, const DialogSketch& sketch) override;
  // Also ends a box that waits for its answer: a quit request (an ending signal among others) does not
  // wait for the user's next line.
  void PostQuit(int exitCode) override;
  void ReportOutcome(const std::string& line) override;
  // On a line of its own at once, even while a box waits for its answer.
  void ShowNotice(const std::string& line) override;
  void ShowBytesWritten(WindowRef window, std::uint64_t written, std::uint64_t total) override;
  // ScreenAroundWaits
  void BeforeWait() override;
  void AfterWait() override;

 private:
  using Window = ConsoleWindow;
  void MarkChanged(Window& state) override;
  // Waits for the next queued message or due timer and handles it; false at the quit request.
  bool HandleNext(int& exitCode);
  bool InputIsTerminal() const;
  void StartInput();
  void HandleTypedLines();
  void HandleKey(const std::string& line);
  // Drops what was typed before the screen changed (when that is due), then prints the changed dialog.
  void DrawScreen();
  void PrintChangedDialog();
  int AskAtTerminal(unsigned type);
  void DrawProgress(const Window& window);
  void EndProgressLine();

  std::vector<WindowRef> modalWindows_;  // the innermost modal run last
  // Lines typed so far answer nothing: they go before the dialog is printed next. User-interface thread.
  bool discardBeforeDraw_ = false;
  std::mutex outputMutex_;
  bool progressLineOpen_ = false;  // guarded by outputMutex_
  std::optional<Clock::time_point> lastLogProgress_;  // the last progress line written to a log; outputMutex_
  int terminal_;
  TerminalInput input_;
};

}  // namespace hlx::platform::linux_host
