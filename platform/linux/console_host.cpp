#include "platform/linux/console_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/linux/console_form.h"
#include "platform/linux/dialog_keys.h"
#include "platform/linux/screen_model.h"
#include "platform/win_defs.h"

namespace hlx::platform::linux_host {

namespace {

constexpr int BAR_WIDTH = 40;
// Without a terminal on standard error the progress is a line now and then, never more often than this.
constexpr auto LOG_PROGRESS_INTERVAL = std::chrono::seconds(5);
// Posted to no window: typed lines are waiting for the dialog.
constexpr std::uint32_t TYPED_INPUT = win::WM_APP + 0x200;

// Standard error read by a person: lines may be rewritten. Otherwise it goes to a log: whole lines only.
bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void Write(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Lines for a log, each with the program's name in front, as a log collector wants to see them.
void WriteLogLines(const std::string& text) {
  std::string lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines += std::string(program_invocation_short_name) + ": " + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  if (start < text.size()) lines += std::string(program_invocation_short_name) + ": " + text.substr(start) + "\n";
  Write(lines);
}

// What a box answers when nobody can choose, or the answer is Enter: never the risky button.
int SafeAnswer(unsigned type) { return SafeAnswerOf(type); }

std::string Prompt(unsigned type) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_YESNO:
    case win::MB_OKCANCEL:
      return KeyPrompt(ButtonsOf(type));
    default:
      return "press Enter: ";
  }
}

// The button that a typed line answers; nothing when the line answers nothing in this box.
std::optional<int> AnswerOf(const std::string& line, unsigned type) {
  if (line.empty()) return SafeAnswer(type);
  const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
  switch (type & win::MB_TYPEMASK) {
    case win::MB_YESNO:
      if (key == 'y') return win::IDYES;
      if (key == 'n') return win::IDNO;
      return std::nullopt;
    case win::MB_OKCANCEL:
      if (key == 'o') return win::IDOK;
      if (key == 'c') return win::IDCANCEL;
      return std::nullopt;
    default:
      return win::IDOK;
  }
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

ConsoleHost::ConsoleHost(int terminal) : terminal_(terminal), input_(terminal) {}

bool ConsoleHost::InputIsTerminal() const { return isatty(terminal_) == 1; }

void ConsoleHost::MarkChanged(Window& state) { state.changed = true; }

void ConsoleHost::PostQuit(int exitCode) {
  TerminalWindowStore::PostQuit(exitCode);
  input_.EndBoxes();
}

WindowRef ConsoleHost::CreateModelessDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  proc.InitDialog(window);
  return window;
}

int ConsoleHost::RunModalDialog(int templateId, DialogProc& proc) {
  const WindowRef window = AddWindow(templateId, proc);
  {
    std::lock_guard lock(mutex_);
    windows_[window].visible = true;
    modalWindows_.push_back(window);
  }
  if (InputIsTerminal()) StartInput();
  discardBeforeDraw_ = true;  // a new dialog: nothing typed before it was printed acts on it
  proc.InitDialog(window);
  int exitCode = 0;
  int result = win::IDCANCEL;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (windows_[window].modalResult >= 0) {
        result = windows_[window].modalResult;
        break;
      }
    }
    if (!HandleNext(exitCode)) {
      PostQuit(exitCode);  // the outer loop ends on it too
      break;
    }
  }
  std::lock_guard lock(mutex_);
  modalWindows_.erase(std::remove(modalWindows_.begin(), modalWindows_.end(), window), modalWindows_.end());
  windows_[window].destroyed = true;
  // The dialog underneath is on top again: shown once more.
  if (!modalWindows_.empty()) windows_[modalWindows_.back()].changed = true;
  return result;
}

void ConsoleHost::EndDialog(WindowRef window, int result) {
  bool endsProgress = false;
  {
    std::lock_guard lock(mutex_);
    auto& state = windows_[window];
    state.modalResult = result;
    endsProgress = state.visible && state.hasProgress;
    state.visible = false;
  }
  if (endsProgress) EndProgressLine();
}

void ConsoleHost::ShowWindow(WindowRef window, int showCommand) {
  Window snapshot;
  {
    std::lock_guard lock(mutex_);
    auto& state = windows_[window];
    state.visible = showCommand != win::SW_HIDE;
    state.changed = true;
    snapshot = state;
  }
  if (snapshot.visible && snapshot.hasProgress) DrawProgress(snapshot);
}

void ConsoleHost::DestroyDialog(WindowRef window) {
  bool endsProgress = false;
  {
    std::lock_guard lock(mutex_);
    auto& state = windows_[window];
    endsProgress = state.visible && state.hasProgress;
    state.destroyed = true;
    state.visible = false;
    state.timers.clear();
  }
  if (endsProgress) EndProgressLine();
}

int ConsoleHost::RunMessageLoop() {
  int exitCode = 0;
  while (HandleNext(exitCode)) {
  }
  EndProgressLine();
  return exitCode;
}

// Timers are started and fired on this thread only, so the deadline cannot change while it waits.
bool ConsoleHost::HandleNext(int& exitCode) {
  std::optional<QueuedMessage> next = queue_.TryTake();
  if (!next) {
    DrawScreen();  // the dialog as it stands, before waiting for what comes next
    next = queue_.Take(NextTimerDue());
  }
  if (!next) {
    FireDueTimer();
    return true;
  }
  if (next->quit) {
    exitCode = next->exitCode;
    return false;
  }
  if (next->window == NO_WINDOW && next->message == TYPED_INPUT) HandleTypedLines();
  else Deliver(next->window, next->message, next->wParam, next->lParam);
  return true;
}

void ConsoleHost::StartInput() {
  input_.Start([this] { queue_.Post(NO_WINDOW, TYPED_INPUT, 0, 0); });
}

// Lines typed before the dialog is printed again (after a key that opened a dialog or waited, say) stay
// queued until DrawScreen drops them.
void ConsoleHost::HandleTypedLines() {
  while (!discardBeforeDraw_) {
    const std::optional<std::string> line = input_.TakeForDialog();
    if (!line) return;
    HandleKey(*line);
  }
}

// A key acts only where the dialog allows it: on an enabled button or list, on an existing menu item.
void ConsoleHost::HandleKey(const std::string& line) {
  const char key = line.empty() ? ENTER_KEY : static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
  WindowRef target = NO_WINDOW;
  DialogCommand command;
  {
    std::lock_guard lock(mutex_);
    if (modalWindows_.empty()) return;
    target = modalWindows_.back();
    Window& dialog = windows_[target];
    const std::optional<DialogCommand> found = CommandForKey(dialog, key);
    if (!found) return;
    dialog.changed = true;  // a digit has chosen its entry
    command = *found;
  }
  Deliver(target, command.message, command.wParam, 0);
}

void ConsoleHost::DrawScreen() {
  if (discardBeforeDraw_) {
    input_.Discard();
    discardBeforeDraw_ = false;
  }
  PrintChangedDialog();
}

void ConsoleHost::BeforeWait() {
  if (OnUiThread()) DrawScreen();
}

void ConsoleHost::AfterWait() {
  if (OnUiThread()) discardBeforeDraw_ = true;
}

void ConsoleHost::PrintChangedDialog() {
  std::string form;
  {
    std::lock_guard lock(mutex_);
    if (modalWindows_.empty()) return;
    Window& dialog = windows_[modalWindows_.back()];
    if (!dialog.changed || !dialog.visible || dialog.sketch.caption.empty()) return;
    form = RenderForm(dialog);
    dialog.changed = false;
  }
  std::unique_lock output(outputMutex_, std::try_to_lock);
  if (!output.owns_lock()) {
    // A box waits for its answer: the dialog is printed once the box is gone.
    std::lock_guard lock(mutex_);
    if (!modalWindows_.empty()) windows_[modalWindows_.back()].changed = true;
    return;
  }
  if (progressLineOpen_) {
    Write("\n");
    progressLineOpen_ = false;
  }
  if (ErrorIsTerminal()) Write("\n" + form);
  else WriteLogLines(form);
}

int ConsoleHost::ShowMessageBox(WindowRef, const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard output(outputMutex_);
  if (progressLineOpen_) {
    Write("\n");
    progressLineOpen_ = false;
  }
  if (!InputIsTerminal()) {
    const std::string line = caption + ": " + Replace(text, "\r\n", " ");
    if (ErrorIsTerminal()) Write(line + "\n");
    else WriteLogLines(line);
    return SafeAnswer(type);
  }
  StartInput();
  input_.Discard();  // only a line typed once the box is written answers it
  Write("\n== " + caption + " ==\n" + Replace(text, "\r\n", "\n") + "\n");
  const int answer = AskAtTerminal(type);
  // Lines typed ahead of the box's end belong to the dialog.
  if (input_.HasLines()) queue_.Post(NO_WINDOW, TYPED_INPUT, 0, 0);
  return answer;
}

int ConsoleHost::AskAtTerminal(unsigned type) {
  for (;;) {
    Write(Prompt(type));
    const std::optional<std::string> line = input_.TakeForBox();
    if (!line) {
      Write("\n");
      return SafeAnswer(type);  // the end of input chooses nothing risky
    }
    if (const std::optional<int> answer = AnswerOf(*line, type)) return *answer;
  }
}

void ConsoleHost::SetControlText(WindowRef window, int controlId, const std::string& text) {
  Window snapshot;
  Update(window, [&](Window& state) {
    state.texts[controlId] = text;
    state.lastText = text;
    snapshot = state;
  });
  if (snapshot.visible && snapshot.hasProgress) DrawProgress(snapshot);
}

void ConsoleHost::SetProgressRange(WindowRef window, int, int low, int high) {
  Update(window, [&](Window& state) {
    state.hasProgress = true;
    state.progressLow = low;
    state.progressHigh = high;
  });
}

void ConsoleHost::SetProgressPosition(WindowRef window, int, int position) {
  Window snapshot;
  Update(window, [&](Window& state) {
    state.progressPosition = position;
    snapshot = state;
  });
  if (snapshot.visible) DrawProgress(snapshot);
}

void ConsoleHost::AdvanceProgress(WindowRef window, int, int delta) {
  Window snapshot;
  Update(window, [&](Window& state) {
    state.progressPosition = std::min(state.progressHigh, state.progressPosition + delta);
    snapshot = state;
  });
  if (snapshot.visible) DrawProgress(snapshot);
}

void ConsoleHost::EnableSystemClose(WindowRef, bool) {}

void ConsoleHost::DescribeDialog(WindowRef window, const DialogSketch& sketch) {
  Update(window, [&](Window& state) { state.sketch = sketch; });
}

void ConsoleHost::ShowBytesWritten(WindowRef window, std::uint64_t written, std::uint64_t total) {
  Window snapshot;
  Update(window, [&](Window& state) {
    state.bytesWritten = {written, total};
    snapshot = state;
  });
  if (snapshot.visible && snapshot.hasProgress) DrawProgress(snapshot);
}

void ConsoleHost::ReportOutcome(const std::string& line) {
  EndProgressLine();
  std::lock_guard output(outputMutex_);
  if (ErrorIsTerminal()) Write(line + "\n");
  else WriteLogLines(line);
}

void ConsoleHost::ShowNotice(const std::string& line) {
  if (ErrorIsTerminal()) Write("\n" + line + "\n");
  else WriteLogLines(line);
}

// Never over a box that waits for its answer: that tick is skipped, the next one draws.
void ConsoleHost::DrawProgress(const Window& window) {
  std::unique_lock output(outputMutex_, std::try_to_lock);
  if (!output.owns_lock()) return;
  const int filled = window.FilledCells(BAR_WIDTH);
  std::string progress = window.lastText + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                         std::string(static_cast<std::size_t>(BAR_WIDTH - filled), '.') + "]";
  if (window.bytesWritten) progress += " " + BytesWrittenLine(window.bytesWritten->first, window.bytesWritten->second);
  if (!ErrorIsTerminal()) {
    const auto now = Clock::now();
    if (lastLogProgress_ && now - *lastLogProgress_ < LOG_PROGRESS_INTERVAL) return;
    lastLogProgress_ = now;
    return WriteLogLines(progress);
  }
  Write("\r" + progress + "\x1b[K");
  progressLineOpen_ = true;
}

void ConsoleHost::EndProgressLine() {
  std::lock_guard output(outputMutex_);
  if (!progressLineOpen_) return;
  Write("\n");
  progressLineOpen_ = false;
}

}  // namespace hlx::platform::linux_host
