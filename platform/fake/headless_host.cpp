/*
 * Simulates the window system for tests: each dialog is a HeadlessWindow in windows_, numbered
 * from 1, holding its procedure and every control change the program makes. Posted messages pass
 * through queue_ and reach a procedure only while its window is not destroyed, in RunMessageLoop,
 * PumpPending or a modal run. SendToWindow and the simulated user actions call the procedure at
 * once on the calling thread. mutex_ guards all recorded state but is released before any
 * procedure, idle handler or box script runs, so these may call back into the host. Calls made on
 * a window after it ended or was destroyed are logged as late calls.
 */
#include "platform/fake/headless_host.h"

#include <algorithm>

#include "platform/win_defs.h"


namespace hlx::platform::fake {

using win::MakeCommand;

// Only the button-group bits decide: a Yes/No box answers IDYES, and every other type answers
// IDOK.
int DefaultButton(unsigned type) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_YESNO:
      return win::IDYES;
    default:
      return win::IDOK;
  }
}

WindowRef HeadlessHost::AddWindow(int templateId, DialogProc& proc) {
  std::lock_guard lock(mutex_);
  // Windows are never removed from windows_, so size plus one is a fresh number: the third dialog
  // made is window 3.
  const WindowRef window = windows_.size() + 1;
  HeadlessWindow& state = windows_[window];
  state.templateId = templateId;
  state.proc = &proc;
  return window;
}

WindowRef HeadlessHost::CreateModelessDialog(int templateId, DialogProc& proc) {
  // For the refused template no window is added and InitDialog is not called.
  if (templateId == refusedTemplate_) return NO_WINDOW;
  const WindowRef window = AddWindow(templateId, proc);
  proc.InitDialog(window);
  return window;
}

int HeadlessHost::RunModalDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  {
    std::lock_guard lock(mutex_);
    // The modal dialog is visible before InitDialog, which runs outside the lock so it may call
    // back into the host.
    windows_[window].visible = true;
  }
  proc.InitDialog(window);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // Checked before each message, so an EndDialog made during InitDialog or during a handler
      // ends the run with its result.
      if (auto ended = modalResults_.find(window); ended != modalResults_.end()) return ended->second;
    }
    std::optional<QueuedMessage> next = queue_.TryTake();
    // The idle handler is asked only when the queue is empty; false ends the run with IDCANCEL and
    // marks it stalled.
    if (!next && idleHandler_) {
      if (idleHandler_()) continue;
      std::lock_guard lock(mutex_);
      stalled_ = true;
      return win::IDCANCEL;
    }
    // Without an idle handler, the run blocks here until something is posted.
    if (!next) next = queue_.Take();
    if (next->quit) {
      queue_.PostQuit(next->exitCode);  // the modal run ends; the outer loop takes the quit request
      return win::IDCANCEL;
    }
    Dispatch(*next);
  }
}

void HeadlessHost::NoteLateCall(WindowRef window, const char* call) {
  // Only windows that ended or were destroyed produce a line, such as "SetControlText on window
  // 2".
  const auto found = windows_.find(window);
  if (found != windows_.end() && (found->second.ended || found->second.destroyed))
    lateCalls_.push_back(std::string(call) + " on window " + std::to_string(window));
}

std::vector<std::string> HeadlessHost::LateCalls() const {
  std::lock_guard lock(mutex_);
  return lateCalls_;
}

void HeadlessHost::EndDialog(WindowRef window, int result) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.ended = true;
  state.visible = false;
  modalResults_[window] = result;
}

void HeadlessHost::ShowWindow(WindowRef window, int showCommand) {
  std::lock_guard lock(mutex_);
  windows_[window].visible = showCommand != win::SW_HIDE;
}

void HeadlessHost::DestroyDialog(WindowRef window) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  // With its timers cleared, FireTimers sends nothing to this window afterwards, and LiveProc
  // stops delivering to it.
  state.destroyed = true;
  state.visible = false;
  state.timers.clear();
}

bool HeadlessHost::PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // An unknown or destroyed window refuses the post, and nothing is queued.
  if (!LiveProc(window)) return false;
  queue_.Post(window, message, wParam, lParam);
  return true;
}

void HeadlessHost::PostQuit(int exitCode) { queue_.PostQuit(exitCode); }

DialogProc* HeadlessHost::LiveProc(WindowRef window) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  return found == windows_.end() || found->second.destroyed ? nullptr : found->second.proc;
}

// Handles one queued entry; false for the quit request.
bool HeadlessHost::Dispatch(const QueuedMessage& posted) {
  if (posted.quit) {
    std::lock_guard lock(mutex_);
    // The code is kept so that QuitCode can report it after the loop ends.
    quitCode_ = posted.exitCode;
    return false;
  }
  if (DialogProc* proc = LiveProc(posted.window)) proc->HandleMessage(posted.message, posted.wParam, posted.lParam);
  return true;
}

int HeadlessHost::RunMessageLoop() {
  for (;;) {
    const std::optional<QueuedMessage> next = queue_.Take();
    // Take blocks while the queue is empty; the loop ends only on a quit request and returns its
    // exit code.
    if (!Dispatch(*next)) return next->exitCode;
  }
}

bool HeadlessHost::PumpPending() {
  // Stops at the first quit request; messages queued behind it stay in the queue.
  while (const std::optional<QueuedMessage> next = queue_.TryTake()) {
    if (!Dispatch(*next)) return false;
  }
  return true;
}

int HeadlessHost::ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) {
  RecordedBox box{owner, text, caption, type};
  std::function<int(const RecordedBox&)> script;
  {
    std::lock_guard lock(mutex_);
    NoteLateCall(owner, "ShowMessageBox");
    boxes_.push_back(box);
    // The box is recorded and the script copied under the lock; the script then runs unlocked so
    // it may call back into the host.
    script = script_;
  }
  return script ? script(box) : DefaultButton(type);
}

void HeadlessHost::SetControlText(WindowRef window, int controlId, const std::string& text) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "SetControlText");
  windows_[window].texts[controlId] = text;
}

void HeadlessHost::SetProgressRange(WindowRef window, int, int low, int high) {
  std::lock_guard lock(mutex_);
  windows_[window].progressLow = low;
  windows_[window].progressHigh = high;
}

void HeadlessHost::SetProgressPosition(WindowRef window, int, int position) {
  std::lock_guard lock(mutex_);
  windows_[window].progressPosition = position;
}

void HeadlessHost::AdvanceProgress(WindowRef window, int, int delta) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  // The position is clamped only at the top: with a range of 0 to 100, position 95 plus delta 10
  // gives 100.
  state.progressPosition = std::min(state.progressHigh, state.progressPosition + delta);
}

void HeadlessHost::StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "StartTimer");
  windows_[window].timers[timerId] = period;
}

void HeadlessHost::EnableSystemClose(WindowRef window, bool enabled) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "EnableSystemClose");
  windows_[window].systemCloseEnabled = enabled;
}

void HeadlessHost::DescribeDialog(WindowRef window, const DialogSketch& sketch) {
  std::lock_guard lock(mutex_);
  windows_[window].sketch = sketch;
}

void HeadlessHost::EnableControl(WindowRef window, int controlId, bool enabled) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "EnableControl");
  windows_[window].enabled[controlId] = enabled;
}

void HeadlessHost::ResetComboList(WindowRef window, int controlId) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "ResetComboList");
  windows_[window].ResetList(controlId);
}

void HeadlessHost::AppendComboEntry(WindowRef window, int controlId, const std::string& text) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "AppendComboEntry");
  windows_[window].lists[controlId].push_back(text);
}

void HeadlessHost::SetComboSelection(WindowRef window, int controlId, int index) {
  std::lock_guard lock(mutex_);
  NoteLateCall(window, "SetComboSelection");
  windows_[window].Select(controlId, index);
}

int HeadlessHost::ComboSelection(WindowRef window, int controlId) {
  std::lock_guard lock(mutex_);
  return windows_[window].Selection(controlId);
}

void HeadlessHost::AppendSystemMenuItem(WindowRef window, std::uintptr_t commandId, const std::string& text) {
  std::lock_guard lock(mutex_);
  windows_[window].systemMenuItems.emplace_back(commandId, text);
}

void HeadlessHost::SetDialogIcon(WindowRef window, int iconId) {
  std::lock_guard lock(mutex_);
  windows_[window].iconId = iconId;
}

void HeadlessHost::AssignHotKey(WindowRef window, char key, int controlId) {
  std::lock_guard lock(mutex_);
  windows_[window].hotKeys[key] = controlId;
}

void HeadlessHost::ShowBytesWritten(WindowRef window, std::uint64_t written, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  windows_[window].bytesWritten = {written, total};
}

void HeadlessHost::ReportOutcome(const std::string& line) {
  std::lock_guard lock(mutex_);
  outcomes_.push_back(line);
}

std::vector<std::string> HeadlessHost::ReportedOutcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

bool HeadlessHost::IsControlEnabled(WindowRef window, int controlId) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  // An unknown window counts as disabled, so simulated clicks on it do nothing.
  return found != windows_.end() && found->second.IsEnabled(controlId);
}

void HeadlessHost::ClickButton(WindowRef window, int controlId) {
  if (!IsControlEnabled(window, controlId)) return;
  // Goes through SendToWindow, so the procedure has handled the click before this returns.
  SendToWindow(window, win::WM_COMMAND, MakeCommand(controlId, win::BN_CLICKED), 0);
}

void HeadlessHost::ChooseListEntry(WindowRef window, int controlId, int index) {
  if (!IsControlEnabled(window, controlId)) return;
  // The selection changes before the notification, so a handler that reads ComboSelection sees the
  // new index.
  SetComboSelection(window, controlId, index);
  SendToWindow(window, win::WM_COMMAND, MakeCommand(controlId, win::CBN_SELCHANGE), 0);
}

void HeadlessHost::ChooseSystemMenuItem(WindowRef window, std::uintptr_t commandId) {
  SendToWindow(window, win::WM_SYSCOMMAND, commandId, 0);
}

void HeadlessHost::PressEnter(WindowRef window) {
  SendToWindow(window, win::WM_COMMAND, MakeCommand(win::IDOK, win::BN_CLICKED), 0);
}

void HeadlessHost::RefuseDialogsOf(int templateId) { refusedTemplate_ = templateId; }

void HeadlessHost::SetIdleHandler(std::function<bool()> handler) { idleHandler_ = std::move(handler); }

bool HeadlessHost::ModalRunStalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

void HeadlessHost::AnswerBoxesWith(std::function<int(const RecordedBox&)> script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::vector<RecordedBox> HeadlessHost::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::intptr_t HeadlessHost::SendToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
  DialogProc* proc = LiveProc(window);
  // LiveProc takes and releases the lock, so the procedure runs unlocked; a missing or destroyed
  // window yields 0.
  return proc ? proc->HandleMessage(message, wParam, lParam) : 0;
}

void HeadlessHost::FireTimers(WindowRef window, int ticks) {
  for (int tick = 0; tick < ticks; ++tick) {
    std::map<std::uintptr_t, Milliseconds> timers;
    {
      std::lock_guard lock(mutex_);
      // The timers are copied fresh each tick, so a timer that a handler starts, or a
      // DestroyDialog that clears them, takes effect from the next tick.
      timers = windows_[window].timers;
    }
    for (const auto& [timerId, period] : timers) {
      // Each timer advances the clock by its own period before it fires: timers of 100 and 250 ms
      // move it 350 ms per tick, or 700 ms over two ticks.
      if (clock_) clock_->Sleep(period);
      SendToWindow(window, win::WM_TIMER, timerId, 0);
    }
  }
}

void HeadlessHost::PressEscape(WindowRef window) { SendToWindow(window, win::WM_KEYDOWN, win::VK_ESCAPE, 0); }

void HeadlessHost::ClickClose(WindowRef window) {
  bool enabled = false;
  {
    std::lock_guard lock(mutex_);
    enabled = windows_[window].systemCloseEnabled;
  }
  // A grayed Close item sends nothing, as the system does.
  if (enabled) SendToWindow(window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
}

std::optional<int> HeadlessHost::QuitCode() const {
  std::lock_guard lock(mutex_);
  return quitCode_;
}

HeadlessWindow HeadlessHost::Window(WindowRef window) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  // An unknown window yields a default HeadlessWindow rather than failing.
  return found == windows_.end() ? HeadlessWindow{} : found->second;
}

std::vector<WindowRef> HeadlessHost::WindowsWithTemplate(int templateId) const {
  std::lock_guard lock(mutex_);
  std::vector<WindowRef> found;
  // The map keeps window numbers in order, so matches come in order of creation.
  for (const auto& [window, state] : windows_)
    if (state.templateId == templateId) found.push_back(window);
  return found;
}

}  // namespace hlx::platform::fake
