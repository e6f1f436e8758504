#include "platform/linux/console_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/win_defs.h"

namespace hlx::platform::linux_host {

namespace {

constexpr int BAR_WIDTH = 40;
constexpr char LINE_BREAK[] = "\r\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

int FirstButton(unsigned type) { return (type & win::MB_TYPEMASK) == win::MB_YESNO ? win::IDYES : win::IDOK; }

// The answer typed at the terminal for a box of `type`; an empty or unknown answer takes the first button.
int ReadAnswer(unsigned type) {
  const unsigned buttons = type & win::MB_TYPEMASK;
  if (buttons == win::MB_YESNO) std::cerr << "[y]es / [n]o: ";
  else if (buttons == win::MB_OKCANCEL) std::cerr << "[o]k / [c]ancel: ";
  else std::cerr << "press Enter: ";
  std::string answer;
  if (!std::getline(std::cin, answer)) return FirstButton(type);
  const char first = answer.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
  if (buttons == win::MB_YESNO) return first == 'n' ? win::IDNO : win::IDYES;
  if (buttons == win::MB_OKCANCEL) return first == 'c' ? win::IDCANCEL : win::IDOK;
  return win::IDOK;
}

}  // namespace

WindowRef ConsoleHost::AddWindow(int templateId, DialogProc& proc) {
  std::lock_guard lock(mutex_);
  const WindowRef window = nextWindow_++;
  Window& state = windows_[window];
  state.templateId = templateId;
  state.proc = &proc;
  return window;
}

WindowRef ConsoleHost::CreateModelessDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  proc.InitDialog(window);
  return window;
}

int ConsoleHost::RunModalDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  ShowWindow(window, win::SW_SHOW);
  proc.InitDialog(window);
  int exitCode = 0;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (windows_[window].modalResult >= 0) return windows_[window].modalResult;
    }
    if (!HandleNext(exitCode)) {
      PostQuit(exitCode);  // the outer loop ends on it too
      return win::IDCANCEL;
    }
  }
}

void ConsoleHost::EndDialog(WindowRef window, int result) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.modalResult = result;
  if (state.visible && state.hasProgress) EndProgressLine();
  state.visible = false;
}

void ConsoleHost::ShowWindow(WindowRef window, int showCommand) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.visible = showCommand != win::SW_HIDE;
  if (state.visible && state.hasProgress) DrawProgress(state);
}

void ConsoleHost::DestroyDialog(WindowRef window) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  if (state.visible && state.hasProgress) EndProgressLine();
  state.destroyed = true;
  state.visible = false;
  state.timers.clear();
}

bool ConsoleHost::PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(window);
    if (found == windows_.end() || found->second.destroyed) return false;
  }
  queue_.Post(window, message, wParam, lParam);
  return true;
}

void ConsoleHost::PostQuit(int exitCode) { queue_.PostQuit(exitCode); }

int ConsoleHost::RunMessageLoop() {
  int exitCode = 0;
  while (HandleNext(exitCode)) {
  }
  std::lock_guard lock(mutex_);
  if (progressLineOpen_) EndProgressLine();
  return exitCode;
}

std::optional<ConsoleHost::Clock::time_point> ConsoleHost::NextTimerDue() {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> due;
  for (const auto& [ref, window] : windows_)
    for (const auto& [id, timer] : window.timers)
      if (!due || timer.due < *due) due = timer.due;
  return due;
}

// Timers are started and fired on this thread only, so the deadline cannot change while it waits.
bool ConsoleHost::HandleNext(int& exitCode) {
  const std::optional<QueuedMessage> next = queue_.Take(NextTimerDue());
  if (!next) {
    FireDueTimer();
    return true;
  }
  if (next->quit) {
    exitCode = next->exitCode;
    return false;
  }
  Deliver(next->window, next->message, next->wParam, next->lParam);
  return true;
}

bool ConsoleHost::FireDueTimer() {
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

void ConsoleHost::Deliver(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  DialogProc* proc = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(window);
    if (found != windows_.end() && !found->second.destroyed) proc = found->second.proc;
  }
  if (proc) proc->HandleMessage(message, wParam, lParam);
}

int ConsoleHost::ShowMessageBox(WindowRef, const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard output(outputMutex_);
  {
    std::lock_guard lock(mutex_);
    if (progressLineOpen_) EndProgressLine();
  }
  if (!isatty(STDIN_FILENO)) {
    std::cerr << caption << ": " << Replace(text, LINE_BREAK, " ") << std::endl;
    return FirstButton(type);
  }
  std::cerr << "\n== " << caption << " ==\n" << Replace(text, LINE_BREAK, "\n") << "\n";
  return ReadAnswer(type);
}

void ConsoleHost::SetControlText(WindowRef window, int, const std::string& text) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.lastText = text;
  if (state.visible && state.hasProgress) DrawProgress(state);
}

void ConsoleHost::SetProgressRange(WindowRef window, int, int low, int high) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.hasProgress = true;
  state.low = low;
  state.high = high;
}

void ConsoleHost::SetProgressPosition(WindowRef window, int, int position) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.position = position;
  if (state.visible) DrawProgress(state);
}

void ConsoleHost::AdvanceProgress(WindowRef window, int, int delta) {
  std::lock_guard lock(mutex_);
  auto& state = windows_[window];
  state.position = std::min(state.high, state.position + delta);
  if (state.visible) DrawProgress(state);
}

void ConsoleHost::StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) {
  std::lock_guard lock(mutex_);
  windows_[window].timers[timerId] = Timer{period, Clock::now() + period};
}

void ConsoleHost::EnableSystemClose(WindowRef, bool) {}

void ConsoleHost::DrawProgress(const Window& window) {
  const int span = std::max(1, window.high - window.low);
  const int filled = std::clamp((window.position - window.low) * BAR_WIDTH / span, 0, BAR_WIDTH);
  std::string line = "\r" + window.lastText + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(BAR_WIDTH - filled), '.') + "]\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  progressLineOpen_ = true;
}

void ConsoleHost::EndProgressLine() {
  std::fputs("\n", stderr);
  progressLineOpen_ = false;
}

}  // namespace hlx::platform::linux_host
