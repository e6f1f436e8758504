#pragma once
// The plain terminal front end's window host. Dialogs have no screen of their own: a message box is
// written to the terminal with its caption and text and waits for the answer; without a terminal on
// standard input it is written as one line to standard error and takes its first button. A visible
// window with a progress bar is shown as one line (its last text and the bar), rewritten as it changes.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/message_queue.h"
#include "platform/window_host.h"

namespace hlx::platform::linux_host {

class ConsoleHost final : public WindowHost {
 public:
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

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Milliseconds period{};
    Clock::time_point due;
  };
  struct Window {
    int templateId = 0;
    DialogProc* proc = nullptr;
    bool visible = false;
    bool destroyed = false;
    bool hasProgress = false;
    std::string lastText;
    int low = 0;
    int high = 0;
    int position = 0;
    std::map<std::uintptr_t, Timer> timers;
    int modalResult = -1;
  };
  WindowRef AddWindow(int templateId, DialogProc& proc);
  // Waits for the next queued message or due timer and handles it; false at the quit request.
  bool HandleNext(int& exitCode);
  std::optional<Clock::time_point> NextTimerDue();
  bool FireDueTimer();
  void Deliver(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  void DrawProgress(const Window& window);
  void EndProgressLine();

  MessageQueue queue_;
  std::mutex mutex_;
  std::map<WindowRef, Window> windows_;
  WindowRef nextWindow_ = 1;
  std::mutex outputMutex_;
  bool progressLineOpen_ = false;
};

}  // namespace hlx::platform::linux_host
