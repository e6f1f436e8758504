#pragma once
// What the two terminal hosts keep alike: their windows' state under one lock, and the host calls that do
// nothing but change that state (the drop-down list, enabled controls, the system menu item, the icon,
// the hot keys, the bytes written). Each host says what a change means for its screen: the line host
// prints the changed dialog again, the full-screen host redraws.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/dialog_state.h"
#include "platform/linux/screen_around_waits.h"
#include "platform/message_queue.h"
#include "platform/win_defs.h"
#include "platform/window_host.h"

namespace hlx::platform::linux_host {

struct HostedTimer {
  Milliseconds period{};
  std::chrono::steady_clock::time_point due;
};

// What both terminal hosts keep of a window; each host's own record adds what its screen needs.
struct TerminalWindow : DialogState {
  int templateId = 0;
  DialogProc* proc = nullptr;
  bool visible = false;
  bool destroyed = false;
  int progressLow = 0;
  int progressHigh = 0;
  int progressPosition = 0;
  std::map<std::uintptr_t, HostedTimer> timers;
  int modalResult = -1;  // set once a modal run is to end

  // How many of a progress bar's `cells` are filled.
  int FilledCells(int cells) const {
    const int span = std::max(1, progressHigh - progressLow);
    return std::clamp((progressPosition - progressLow) * cells / span, 0, cells);
  }
};

// `Window` is the host's own window record, a TerminalWindow. The host is made on the user-interface thread.
template <class Window>
class TerminalWindowStore : public WindowHost, public ScreenAroundWaits {
 public:
  bool PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    {
      std::lock_guard lock(mutex_);
      const auto found = windows_.find(window);
      if (found == windows_.end() || found->second.destroyed) return false;
    }
    queue_.Post(window, message, wParam, lParam);
    return true;
  }
  void PostQuit(int exitCode) override { queue_.PostQuit(exitCode); }
  void StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) override {
    std::lock_guard lock(mutex_);
    windows_[window].timers[timerId] = HostedTimer{period, Clock::now() + period};
  }
  void EnableControl(WindowRef window, int controlId, bool enabled) override {
    Update(window, [&](Window& state) { state.enabled[controlId] = enabled; });
  }
  void ResetComboList(WindowRef window, int controlId) override {
    Update(window, [&](Window& state) { state.ResetList(controlId); });
  }
  void AppendComboEntry(WindowRef window, int controlId, const std::string& text) override {
    Update(window, [&](Window& state) { state.lists[controlId].push_back(text); });
  }
  void SetComboSelection(WindowRef window, int controlId, int index) override {
    Update(window, [&](Window& state) { state.Select(controlId, index); });
  }
  int ComboSelection(WindowRef window, int controlId) override {
    std::lock_guard lock(mutex_);
    return windows_[window].Selection(controlId);
  }
  void AppendSystemMenuItem(WindowRef window, std::uintptr_t commandId, const std::string& text) override {
    Update(window, [&](Window& state) { state.systemMenuItems.emplace_back(commandId, text); });
  }
  void SetDialogIcon(WindowRef window, int iconId) override {
    Update(window, [&](Window& state) { state.iconId = iconId; });
  }
  void AssignHotKey(WindowRef window, char key, int controlId) override {
    Update(window, [&](Window& state) { state.hotKeys[key] = controlId; });
  }

 protected:
  using Clock = std::chrono::steady_clock;

  bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // Called under the lock after each change of `state`.
  virtual void MarkChanged(Window& state) = 0;

  WindowRef AddWindow(int templateId, DialogProc& proc) {
    std::lock_guard lock(mutex_);
    const WindowRef window = nextWindow_++;
    Window& state = windows_[window];
    state.templateId = templateId;
    state.proc = &proc;
    return window;
  }
  // Changes a window's state under the lock and marks it changed.
  template <class Change>
  void Update(WindowRef window, Change change) {
    std::lock_guard lock(mutex_);
    Window& state = windows_[window];
    change(state);
    MarkChanged(state);
  }

  // When the next timer is due; timers are started and fired on the user-interface thread only.
  std::optional<Clock::time_point> NextTimerDue() {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> due;
    for (const auto& [ref, window] : windows_)
      for (const auto& [id, timer] : window.timers)
        if (!due || timer.due < *due) due = timer.due;
    return due;
  }
  // Delivers WM_TIMER for one timer that is due, and sets it due again a period later; false when none is.
  bool FireDueTimer() {
    WindowRef target = NO_WINDOW;
    std::uintptr_t timerId = 0;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      for (auto& [ref, window] : windows_) {
        for (auto& [id, timer] : window.timers) {
          if (timer.due > now) continue;
          timer.due += timer.period;
          target = ref;
          timerId = id;
          break;
        }
        if (target != NO_WINDOW) break;
      }
    }
    if (target == NO_WINDOW) return false;
    Deliver(target, win::WM_TIMER, timerId, 0);
    return true;
  }
  // Hands a message to the window's dialog on the calling thread, unless the window is gone.
  void Deliver(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    DialogProc* proc = nullptr;
    {
      std::lock_guard lock(mutex_);
      const auto found = windows_.find(window);
      if (found != windows_.end() && !found->second.destroyed) proc = found->second.proc;
    }
    if (proc) proc->HandleMessage(message, wParam, lParam);
  }

  MessageQueue queue_;
  std::mutex mutex_;
  std::map<WindowRef, Window> windows_;

 private:
  const std::thread::id uiThread_ = std::this_thread::get_id();
  WindowRef nextWindow_ = 1;
};

}  // namespace hlx::platform::linux_host
