#pragma once
// What the two terminal hosts keep alike: their windows' state under one lock, and the host calls that do
// nothing but change that state (the drop-down list, enabled controls, the system menu item, the icon,
// the hot keys, the bytes written). Each host says what a change means for its screen: the line host
// prints the changed dialog again, the full-screen host redraws.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/window_host.h"

namespace hlx::platform::linux_host {

// `Window` is the host's own window record: a DialogState with the template id and the dialog procedure.
template <class Window>
class TerminalWindowStore : public WindowHost {
 public:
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

  std::mutex mutex_;
  std::map<WindowRef, Window> windows_;

 private:
  WindowRef nextWindow_ = 1;
};

}  // namespace hlx::platform::linux_host
