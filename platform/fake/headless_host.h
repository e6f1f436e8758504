#pragma once
// The tests' window host: no screen, every call recorded. Messages posted from any thread queue up and are
// handled by RunMessageLoop on the test thread; message boxes are answered from a script; timers tick only
// when the test fires them, each tick advancing the virtual clock by the timer's period.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog_state.h"
#include "platform/message_queue.h"
#include "platform/window_host.h"

namespace hlx::platform::fake {

struct RecordedBox {
  WindowRef owner = NO_WINDOW;
  std::string text;
  std::string caption;
  unsigned type = 0;
};

struct HeadlessWindow : DialogState {
  int templateId = 0;
  DialogProc* proc = nullptr;
  bool visible = false;
  bool ended = false;
  bool destroyed = false;
  bool systemCloseEnabled = true;
  int progressLow = 0;
  int progressHigh = 0;
  int progressPosition = 0;
  std::map<std::uintptr_t, Milliseconds> timers;
};

class HeadlessHost final : public WindowHost {
 public:
  explicit HeadlessHost(Clock* clock = nullptr) : clock_(clock) {}

  WindowRef CreateModelessDialog(int templateId, DialogProc& proc) override;
  int RunModalDialog(int templateId, DialogProc& proc) override;
  void EndDialog(WindowRef window, int result) override;
  void ShowWindow(WindowRef window, int showCommand) override;
  void DestroyDialog(WindowRef window) override;
  bool PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void PostQuit(int exitCode) override;
  int RunMessageLoop() override;
  int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) override;
  void SetControlText(WindowRef window, int controlId, const std::string& text) override;
  void SetProgressRange(WindowRef window, int controlId, int low, int high) override;
  void SetProgressPosition(WindowRef window, int controlId, int position) override;
  void AdvanceProgress(WindowRef window, int controlId, int delta) override;
  void StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) override;
  void EnableSystemClose(WindowRef window, bool enabled) override;
  void DescribeDialog(WindowRef window, const DialogSketch& sketch) override;
  void EnableControl(WindowRef window, int controlId, bool enabled) override;
  void ResetComboList(WindowRef window, int controlId) override;
  void AppendComboEntry(WindowRef window, int controlId, const std::string& text) override;
  void SetComboSelection(WindowRef window, int controlId, int index) override;
  int ComboSelection(WindowRef window, int controlId) override;
  void AppendSystemMenuItem(WindowRef window, std::uintptr_t commandId, const std::string& text) override;
  void SetDialogIcon(WindowRef window, int iconId) override;
  void AssignHotKey(WindowRef window, char key, int controlId) override;
  void ReportOutcome(const std::string& line) override;
  void ShowBytesWritten(WindowRef window, std::uint64_t written, std::uint64_t total) override;

  // --- for the tests ---------------------------------------------------------------------------
  // Answers each message box; without a script every box gets its first button.
  void AnswerBoxesWith(std::function<int(const RecordedBox&)> script);
  std::vector<RecordedBox> Boxes() const;
  std::vector<std::string> ReportedOutcomes() const;
  // Delivers a message on the calling thread at once (the user-interface thread) and returns its result.
  std::intptr_t SendToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // Handles the messages queued so far (without waiting for more); false when a quit request was among them.
  bool PumpPending();
  // Fires the window's timers `ticks` times, each tick after the timer's period of virtual time.
  void FireTimers(WindowRef window, int ticks);
  // The user presses Escape in the window, or clicks its caption's close button.
  void PressEscape(WindowRef window);
  void ClickClose(WindowRef window);
  // The user's hand on a dialog: each does nothing while its control (or the system menu's Close) is
  // disabled, as the system does. A button click and the choice of a list entry arrive as WM_COMMAND.
  void ClickButton(WindowRef window, int controlId);
  void ChooseListEntry(WindowRef window, int controlId, int index);
  void ChooseSystemMenuItem(WindowRef window, std::uintptr_t commandId);
  // Enter: the dialog manager's OK command.
  void PressEnter(WindowRef window);
  bool IsControlEnabled(WindowRef window, int controlId) const;
  // Called by a modal run whenever no message is queued: the test's user acts (true), or has nothing left
  // to do (false), which ends the run as if the dialog were cancelled and marks it stalled. Without a
  // handler a modal run waits for the next message.
  void SetIdleHandler(std::function<bool()> handler);
  // Dialogs from this template cannot be made, as when the system refuses a window.
  void RefuseDialogsOf(int templateId);
  bool ModalRunStalled() const;
  // Calls that changed or used a window after it had ended or was destroyed, one line each.
  std::vector<std::string> LateCalls() const;
  // The exit code of the quit request, if one was made.
  std::optional<int> QuitCode() const;
  // A copy of the window's state; windows are numbered from 1 in order of creation.
  HeadlessWindow Window(WindowRef window) const;
  std::vector<WindowRef> WindowsWithTemplate(int templateId) const;

 private:
  WindowRef AddWindow(int templateId, DialogProc& proc);
  DialogProc* LiveProc(WindowRef window) const;
  bool Dispatch(const QueuedMessage& posted);
  void NoteLateCall(WindowRef window, const char* call);  // with mutex_ held

  Clock* clock_;
  MessageQueue queue_;
  mutable std::mutex mutex_;
  std::map<WindowRef, HeadlessWindow> windows_;
  std::vector<RecordedBox> boxes_;
  std::vector<std::string> outcomes_;
  std::vector<std::string> lateCalls_;
  std::function<int(const RecordedBox&)> script_;
  std::optional<int> quitCode_;
  std::map<WindowRef, int> modalResults_;
  std::function<bool()> idleHandler_;
  int refusedTemplate_ = 0;
  bool stalled_ = false;
};

// The first button of a box of `type`: what a box answers when nobody chooses.
int DefaultButton(unsigned type);

}  // namespace hlx::platform::fake
