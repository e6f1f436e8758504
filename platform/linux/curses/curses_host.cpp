#include "platform/linux/curses/curses_host.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>

#include "platform/linux/curses/screen_painter.h"
#include "platform/linux/dialog_keys.h"
#include "platform/linux/full_screen_host.h"
#include "platform/linux/terminal_release.h"
#include "platform/win_defs.h"

namespace hlx::platform::linux_host {

namespace {

// Posted to no window: a box asked for on another thread waits to be shown.
constexpr std::uint32_t BOX_REQUEST = win::WM_APP + 0x210;
// How long the loop waits for a message before it looks for typed keys again.
constexpr auto KEY_POLL = std::chrono::milliseconds(40);
// How long a lone Escape waits for the rest of a key sequence (Alt-Space, F1, the arrows).
constexpr int ESCAPE_DELAY_MS = 25;
constexpr int ESCAPE = 27;
constexpr int TAB = '\t';
constexpr char NO_CHARACTER = '\0';

bool IsEnter(int code, bool function) { return function ? code == KEY_ENTER : code == '\n' || code == '\r'; }

// The plain character of a key, lower case; none for function keys and characters beyond ASCII.
char CharacterOf(int code, bool function) {
  if (function || code <= 0 || code > 0x7F) return NO_CHARACTER;
  return static_cast<char>(std::tolower(code));
}

std::size_t ButtonIndexOf(unsigned type, int answer) {
  const std::vector<BoxButton> choices = ButtonsOf(type);
  for (std::size_t index = 0; index < choices.size(); ++index)
    if (choices[index].id == answer) return index;
  return 0;
}

// A string capability of the current terminal; empty where it has none.
std::string Capability(const char* name) {
  const char* text = ::tigetstr(const_cast<char*>(name));
  return text == nullptr || text == reinterpret_cast<char*>(-1) ? std::string() : std::string(text);
}

void WriteAll(int descriptor, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(descriptor, bytes, length);
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// What a forced end does instead of LeaveScreen, with system calls alone: the terminal's own modes back,
// the attributes, the cursor and the keypad as they were, the alternate screen left, and the lines held
// from standard error written to it.
std::function<void()> GiveBackWithoutCurses(std::optional<termios> shellModes, int savedStandardError, int held) {
  const std::string leave = Capability("sgr0") + Capability("cnorm") + Capability("rmkx") + Capability("rmcup");
  return [shellModes, leave, savedStandardError, held] {
    WriteAll(STDOUT_FILENO, leave.data(), leave.size());
    if (shellModes) ::tcsetattr(STDOUT_FILENO, TCSANOW, &*shellModes);
    if (savedStandardError < 0 || held < 0) return;
    ::dup2(savedStandardError, STDERR_FILENO);
    char chunk[BUFSIZ];
    off_t offset = 0;
    for (ssize_t got; (got = ::pread(held, chunk, sizeof chunk, offset)) > 0; offset += got)
      WriteAll(STDERR_FILENO, chunk, static_cast<std::size_t>(got));
  };
}

}  // namespace

WindowHost* FullScreenTerminalHost() {
  if (!CursesHost::TerminalCanDraw()) return nullptr;
  static CursesHost host;
  return &host;
}

CursesHost::CursesHost() = default;

CursesHost::~CursesHost() {
  LeaveScreen();
  std::lock_guard lock(mutex_);
  for (BoxRequest& request : boxRequests_) request.answer.set_value(SafeAnswerOf(request.type));
  boxRequests_.clear();
}

bool CursesHost::TerminalCanDraw() {
  int error = 0;
  if (::setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* placesCursor = ::tigetstr(const_cast<char*>("cup"));
  const bool canDraw = placesCursor != nullptr && placesCursor != reinterpret_cast<char*>(-1);
  ::del_curterm(cur_term);
  return canDraw;
}

// What the program writes to standard error while the screen is drawn is kept and written out once the
// screen is given back, so that it neither spoils the screen nor gets lost.
void CursesHost::EnterScreen() {
  if (screen_ != nullptr) return;
  const auto held = TerminalRelease::Hold();
  std::optional<termios> shellModes;
  if (termios modes{}; ::tcgetattr(STDOUT_FILENO, &modes) == 0) shellModes = modes;
  std::setlocale(LC_CTYPE, "");
  std::fflush(stderr);
  heldStandardError_ = std::tmpfile();
  if (heldStandardError_ != nullptr) {
    savedStandardError_ = ::dup(STDERR_FILENO);
    if (savedStandardError_ >= 0) ::dup2(::fileno(heldStandardError_), STDERR_FILENO);
  }
  screen_ = ::newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return GiveScreenBack();
  ::set_term(screen_);
  ::cbreak();
  ::noecho();
  ::nonl();
  ::keypad(stdscr, TRUE);
  ::nodelay(stdscr, TRUE);
  ::curs_set(0);
  ::set_escdelay(ESCAPE_DELAY_MS);
  const int heldDescriptor = heldStandardError_ != nullptr ? ::fileno(heldStandardError_) : -1;
  TerminalRelease::Set(GiveBackWithoutCurses(shellModes, savedStandardError_, heldDescriptor));
  std::lock_guard lock(mutex_);
  changed_ = true;
}

void CursesHost::LeaveScreen() {
  const auto held = TerminalRelease::Hold();
  TerminalRelease::Clear();
  GiveScreenBack();
}

void CursesHost::GiveScreenBack() {
  if (screen_ != nullptr) {
    ::endwin();
    ::delscreen(screen_);
    screen_ = nullptr;
  }
  std::fflush(stderr);
  if (savedStandardError_ >= 0) {
    ::dup2(savedStandardError_, STDERR_FILENO);
    ::close(savedStandardError_);
    savedStandardError_ = -1;
  }
  if (heldStandardError_ != nullptr) {
    std::rewind(heldStandardError_);
    char chunk[BUFSIZ];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, heldStandardError_)) > 0;) std::fwrite(chunk, 1, got, stderr);
    std::fflush(stderr);
    std::fclose(heldStandardError_);
    heldStandardError_ = nullptr;
  }
}

void CursesHost::MarkChanged(HostedWindow&) { changed_ = true; }

WindowRef CursesHost::CreateModelessDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  proc.InitDialog(window);
  return window;
}

int CursesHost::RunModalDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  Update(window, [](HostedWindow& state) { state.visible = true; });
  {
    std::lock_guard lock(mutex_);
    modalWindows_.push_back(window);
  }
  EnterScreen();
  ++loopDepth_;
  discardBeforeDraw_ = true;  // a new dialog: nothing typed before it was drawn acts on it
  proc.InitDialog(window);
  int exitCode = 0;
  const bool ended = RunLoopUntil(
      [&] {
        std::lock_guard lock(mutex_);
        return windows_[window].modalResult >= 0;
      },
      exitCode);
  if (!ended) PostQuit(exitCode);  // the outer loop ends on it too
  int result = win::IDCANCEL;
  {
    std::lock_guard lock(mutex_);
    HostedWindow& state = windows_[window];
    if (state.modalResult >= 0) result = state.modalResult;
    state.destroyed = true;
    state.visible = false;
    modalWindows_.erase(std::remove(modalWindows_.begin(), modalWindows_.end(), window), modalWindows_.end());
    changed_ = true;
  }
  if (--loopDepth_ == 0) LeaveScreen();
  return result;
}

int CursesHost::RunMessageLoop() {
  EnterScreen();
  ++loopDepth_;
  int exitCode = 0;
  RunLoopUntil([] { return false; }, exitCode);
  if (--loopDepth_ == 0) LeaveScreen();
  return exitCode;
}

bool CursesHost::RunLoopUntil(const std::function<bool()>& done, int& exitCode) {
  {
    std::lock_guard lock(mutex_);
    ++pumping_;
  }
  bool ended = true;
  while (!done()) {
    if (!Pump(exitCode)) {
      ended = false;
      break;
    }
  }
  std::lock_guard lock(mutex_);
  --pumping_;
  if (!ended) loopsOver_ = true;
  return ended;
}

void CursesHost::EndDialog(WindowRef window, int result) {
  Update(window, [&](HostedWindow& state) {
    state.modalResult = result;
    state.visible = false;
  });
}

void CursesHost::ShowWindow(WindowRef window, int showCommand) {
  Update(window, [&](HostedWindow& state) { state.visible = showCommand != win::SW_HIDE; });
}

void CursesHost::DestroyDialog(WindowRef window) {
  Update(window, [](HostedWindow& state) {
    state.destroyed = true;
    state.visible = false;
    state.timers.clear();
  });
}

// Timers are started and fired on this thread only, so the deadline cannot change while it waits.
bool CursesHost::Pump(int& exitCode) {
  Redraw();
  auto deadline = Clock::now() + KEY_POLL;
  if (const auto due = NextTimerDue(); due && *due < deadline) deadline = *due;
  const std::optional<QueuedMessage> next = queue_.Take(deadline);
  if (next && next->quit) {
    exitCode = next->exitCode;
    return false;
  }
  if (!next) FireDueTimer();
  else if (next->window == NO_WINDOW && next->message == BOX_REQUEST) ServeBoxRequests();
  else Deliver(next->window, next->message, next->wParam, next->lParam);
  ReadKeys();
  return true;
}

void CursesHost::Redraw() {
  if (screen_ == nullptr) return;
  if (discardBeforeDraw_) {
    ::flushinp();  // the keys typed before this screen, read by curses or still at the terminal
    discardBeforeDraw_ = false;
  }
  std::lock_guard lock(mutex_);
  if (!changed_) return;
  changed_ = false;
  ScreenContents contents;
  for (const auto& [ref, window] : windows_)
    if (window.visible && !window.destroyed && !window.sketch.caption.empty()) contents.windows.push_back(&window);
  if (!modalWindows_.empty()) contents.active = &windows_[modalWindows_.back()];
  contents.boxes = &boxes_;
  contents.notice = notice_;
  PaintScreen(contents);
}

int CursesHost::ShowMessageBox(WindowRef, const std::string& text, const std::string& caption, unsigned type) {
  if (OnUiThread()) return RunBox(text, caption, type);
  std::future<int> answer;
  {
    std::lock_guard lock(mutex_);
    // Nobody would ever show it: the user-interface thread has left its loops for good. Before its first
    // loop (a job started while the dialog was being set up) the box waits for that loop to show it.
    if (pumping_ == 0 && loopsOver_) return SafeAnswerOf(type);
    boxRequests_.push_back(BoxRequest{text, caption, type, {}});
    answer = boxRequests_.back().answer.get_future();
  }
  queue_.Post(NO_WINDOW, BOX_REQUEST, 0, 0);
  return answer.get();
}

void CursesHost::ServeBoxRequests() {
  for (;;) {
    BoxRequest request;
    {
      std::lock_guard lock(mutex_);
      if (boxRequests_.empty()) return;
      request = std::move(boxRequests_.front());
      boxRequests_.pop_front();
    }
    request.answer.set_value(RunBox(request.text, request.caption, request.type));
  }
}

// Modal on this thread: messages, timers and other threads' boxes go on meanwhile, the keys are the box's.
int CursesHost::RunBox(const std::string& text, const std::string& caption, unsigned type) {
  EnterScreen();
  if (screen_ == nullptr) return SafeAnswerOf(type);  // nobody could see it or answer it
  const std::size_t index = boxes_.size();
  discardBeforeDraw_ = true;
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back(BoxView{text, caption, type, ButtonIndexOf(type, SafeAnswerOf(type)), std::nullopt});
    changed_ = true;
  }
  int exitCode = 0;
  if (!RunLoopUntil([&] { return boxes_[index].answer.has_value(); }, exitCode)) {
    PostQuit(exitCode);  // the box ends with its safe answer, the loops underneath at the quit request
    boxes_[index].answer = SafeAnswerOf(type);
  }
  std::lock_guard lock(mutex_);
  const int answer = *boxes_[index].answer;
  boxes_.pop_back();
  changed_ = true;
  return answer;
}

// A key whose handling opened a box or waited ends the reading: what follows goes at the next drawing.
void CursesHost::ReadKeys() {
  if (screen_ == nullptr) return;
  wint_t code = 0;
  for (int kind; !discardBeforeDraw_ && (kind = ::wget_wch(stdscr, &code)) != ERR;) {
    Key key{static_cast<int>(code), kind == KEY_CODE_YES};
    if (!key.function && key.code == ESCAPE) {
      // Alt-Space arrives as Escape and a blank: the system menu.
      wint_t next = 0;
      const int nextKind = ::wget_wch(stdscr, &next);
      if (nextKind == OK && next == ' ') key = Key{KEY_F(1), true};
      else if (nextKind == KEY_CODE_YES) ::ungetch(static_cast<int>(next));
      else if (nextKind == OK) ::unget_wch(static_cast<wchar_t>(next));
    }
    if (key.function && key.code == KEY_RESIZE) {
      std::lock_guard lock(mutex_);
      changed_ = true;
      continue;
    }
    if (!boxes_.empty()) HandleBoxKey(key);
    else HandleDialogKey(key);
  }
}

void CursesHost::HandleBoxKey(const Key& key) {
  std::lock_guard lock(mutex_);
  // A box that the terminal cannot show whole waits for a larger terminal: no answer to what nobody saw.
  if (!BoxesFitScreen(boxes_)) return;
  BoxView& box = boxes_.back();
  const std::vector<BoxButton> choices = ButtonsOf(box.type);
  changed_ = true;
  if (IsEnter(key.code, key.function) || (!key.function && key.code == ' ')) {
    box.answer = choices[box.focus].id;
  } else if ((!key.function && key.code == TAB) || (key.function && key.code == KEY_RIGHT)) {
    box.focus = (box.focus + 1) % choices.size();
  } else if (key.function && (key.code == KEY_BTAB || key.code == KEY_LEFT)) {
    box.focus = (box.focus + choices.size() - 1) % choices.size();
  } else if (!key.function && key.code == ESCAPE) {
    // A box with a Cancel or only an OK ends on Escape; Yes / No must be answered.
    if ((box.type & win::MB_TYPEMASK) != win::MB_YESNO) box.answer = SafeAnswerOf(box.type);
  } else if (const char character = CharacterOf(key.code, key.function); character != NO_CHARACTER) {
    for (const BoxButton& button : choices)
      if (button.key == character) box.answer = button.id;
  }
}

void CursesHost::HandleDialogKey(const Key& key) {
  WindowRef target = NO_WINDOW;
  DialogCommand command;
  {
    std::lock_guard lock(mutex_);
    if (modalWindows_.empty()) return;
    target = modalWindows_.back();
    HostedWindow& dialog = windows_[target];
    changed_ = true;
    const std::optional<DialogCommand> found = CommandFor(key, dialog);
    if (!found) return;
    command = *found;
  }
  Deliver(target, command.message, command.wParam, 0);
}

std::optional<DialogCommand> CursesHost::CommandFor(const Key& key, HostedWindow& dialog) {
  const ControlSketch* focused = FocusedControl(dialog);
  const bool onButton = focused && focused->shape == ControlShape::Button && dialog.IsEnabled(focused->id);
  const bool onList = focused && focused->shape == ControlShape::List && dialog.IsEnabled(focused->id);
  if (key.function) {
    switch (key.code) {
      case KEY_BTAB:
        MoveFocus(dialog, -1);
        return std::nullopt;
      case KEY_LEFT:
      case KEY_RIGHT:
        if (onButton) MoveFocus(dialog, key.code == KEY_RIGHT ? 1 : -1);
        return std::nullopt;
      case KEY_UP:
      case KEY_DOWN:
        return onList ? StepList(dialog, focused->id, key.code == KEY_DOWN ? 1 : -1) : std::nullopt;
      case KEY_F(1):
        return SystemMenuCommand(dialog);
      case KEY_ENTER:
        break;
      default:
        return std::nullopt;
    }
  }
  if (IsEnter(key.code, key.function) || (!key.function && key.code == ' ')) {
    if (onButton) return DialogCommand{win::WM_COMMAND, win::MakeCommand(focused->id, win::BN_CLICKED)};
    if (key.code == ' ') return std::nullopt;
    return CommandForKey(dialog, ENTER_KEY);
  }
  if (key.code == TAB) {
    MoveFocus(dialog, 1);
    return std::nullopt;
  }
  if (key.code == ESCAPE) return DialogCommand{win::WM_KEYDOWN, win::VK_ESCAPE};
  const char character = CharacterOf(key.code, key.function);
  if (character == NO_CHARACTER) return std::nullopt;
  return CommandForKey(dialog, character);
}

const ControlSketch* CursesHost::FocusedControl(const HostedWindow& dialog) {
  for (const ControlSketch& control : dialog.sketch.controls)
    if (control.id == dialog.focus && TakesFocus(control)) return &control;
  return nullptr;
}

// The next (or previous) control that takes the focus and is enabled, going round.
void CursesHost::MoveFocus(HostedWindow& dialog, int step) {
  std::vector<int> order;
  for (const ControlSketch& control : dialog.sketch.controls)
    if (TakesFocus(control)) order.push_back(control.id);
  if (order.empty()) return;
  const auto count = static_cast<int>(order.size());
  const auto current = std::find(order.begin(), order.end(), dialog.focus);
  int at = current == order.end() ? (step > 0 ? -1 : 0) : static_cast<int>(current - order.begin());
  for (int tried = 0; tried < count; ++tried) {
    at = (at + step + count) % count;
    if (dialog.IsEnabled(order[static_cast<std::size_t>(at)])) {
      dialog.focus = order[static_cast<std::size_t>(at)];
      return;
    }
  }
}

// The arrow keys in a closed drop-down list choose the entry next to the chosen one.
std::optional<DialogCommand> CursesHost::StepList(HostedWindow& dialog, int listId, int step) {
  const auto count = static_cast<int>(dialog.lists[listId].size());
  const int chosen = std::clamp(dialog.Selection(listId) + step, 0, count - 1);
  if (count == 0 || chosen == dialog.Selection(listId)) return std::nullopt;
  dialog.Select(listId, chosen);
  return DialogCommand{win::WM_COMMAND, win::MakeCommand(listId, win::CBN_SELCHANGE)};
}

void CursesHost::SetControlText(WindowRef window, int controlId, const std::string& text) {
  Update(window, [&](HostedWindow& state) { state.texts[controlId] = text; });
}

void CursesHost::SetProgressRange(WindowRef window, int, int low, int high) {
  Update(window, [&](HostedWindow& state) {
    state.progressLow = low;
    state.progressHigh = high;
  });
}

void CursesHost::SetProgressPosition(WindowRef window, int, int position) {
  Update(window, [&](HostedWindow& state) { state.progressPosition = position; });
}

void CursesHost::AdvanceProgress(WindowRef window, int, int delta) {
  Update(window, [&](HostedWindow& state) { state.progressPosition = std::min(state.progressHigh, state.progressPosition + delta); });
}

void CursesHost::ShowBytesWritten(WindowRef window, std::uint64_t written, std::uint64_t total) {
  Update(window, [&](HostedWindow& state) { state.bytesWritten = {written, total}; });
}

void CursesHost::ReportOutcome(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

void CursesHost::ShowNotice(const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    notice_ = line;
    changed_ = true;
  }
  ReportOutcome(line);
}

// A terminal window has no close button of its own: the dialog's keys decide.
void CursesHost::EnableSystemClose(WindowRef, bool) {}

void CursesHost::BeforeWait() {
  if (OnUiThread()) Redraw();
}

void CursesHost::AfterWait() {
  if (OnUiThread()) discardBeforeDraw_ = true;
}

// The focus starts on the first control that takes it, as the dialog manager sets it.
void CursesHost::DescribeDialog(WindowRef window, const DialogSketch& sketch) {
  Update(window, [&](HostedWindow& state) {
    state.sketch = sketch;
    state.focus = NO_FOCUS;
    MoveFocus(state, 1);
  });
}

}  // namespace hlx::platform::linux_host
