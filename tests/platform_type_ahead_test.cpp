// Keys typed ahead on the line host's terminal: what was typed before something new was shown answers
// nothing, what is typed once it is shown does. A pseudo-terminal of the test's own stands for the user's.

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/console_host.h"
#include "platform/linux/terminal_input.h"
#include "platform/win_defs.h"

namespace hlx::platform::linux_host {
namespace {

constexpr auto LINE_WAIT = std::chrono::seconds(10);

// A pseudo-terminal in the line mode of a user's terminal, without the echo (nobody reads it here).
class TestTerminal {
 public:
  TestTerminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios modes{};
    ::tcgetattr(slave_, &modes);
    modes.c_lflag |= ICANON;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(slave_, TCSANOW, &modes);
  }
  // The user's side goes; the program's side stays open: a reader of the code under test may still wait
  // on it, and must see the hang-up there rather than the next test's terminal under the same number.
  ~TestTerminal() { HangUp(); }
  TestTerminal(const TestTerminal&) = delete;
  TestTerminal& operator=(const TestTerminal&) = delete;

  bool Opened() const { return master_ >= 0 && slave_ >= 0; }
  int Slave() const { return slave_; }
  // The user types `keys` (a line ends with "\n").
  void Type(const std::string& keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The user's side goes away.
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Counts the reader's calls back, so that a test can wait until a typed line has been taken in.
class LineCounter {
 public:
  std::function<void()> Callback() {
    return [this] {
      {
        std::lock_guard lock(mutex_);
        ++calls_;
      }
      changed_.notify_all();
    };
  }
  bool WaitFor(int calls) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, LINE_WAIT, [&] { return calls_ >= calls; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

TEST(TerminalInput, ADiscardDropsTheQueuedLinesTheTerminalsUnreadOnesAndAHalfTypedLineButNothingTypedAfter) {
  TestTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  LineCounter lines;  // outlives the input, whose reader calls it back until the input is gone
  TerminalInput input(terminal.Slave());
  input.Start(lines.Callback());
  terminal.Type("u\n");
  ASSERT_TRUE(lines.WaitFor(1)) << "the first line is queued";
  terminal.Type("y\n");  // taken in by the reader, or still at the terminal: gone either way
  terminal.Type("hal");  // a line not ended yet
  input.Discard();
  EXPECT_FALSE(input.HasLines());
  terminal.Type("n\n");
  EXPECT_EQ(input.TakeForBox(), "n");
  terminal.Type("q\n");
  EXPECT_EQ(input.TakeForBox(), "q") << "nothing is discarded without being asked";
}

struct InputEnd {
  const char* name;
  bool hangUp;  // the terminal goes away; otherwise the user types the end-of-input key on an empty line
};
void PrintTo(const InputEnd& end, std::ostream* out) { *out << end.name; }

class TerminalInputEnd : public ::testing::TestWithParam<InputEnd> {};

TEST_P(TerminalInputEnd, EndsEveryBoxWaitWithNoAnswer) {
  TestTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  TerminalInput input(terminal.Slave());
  input.Start([] {});
  terminal.Type("y\n");
  EXPECT_EQ(input.TakeForBox(), "y");
  if (GetParam().hangUp) terminal.HangUp();
  else terminal.Type("\x04");
  EXPECT_EQ(input.TakeForBox(), std::nullopt);
  EXPECT_EQ(input.TakeForBox(), std::nullopt) << "and every later box";
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalInputEnd,
                         ::testing::Values(InputEnd{"HangUp", true}, InputEnd{"EndOfInputKey", false}));

constexpr int EARLY_BUTTON = 101;  // pressed by the key typed ahead ('u')
constexpr int LATE_BUTTON = 102;   // pressed by the key typed once the dialog is shown again ('k')
constexpr std::uintptr_t AFTER_DRAWING_TIMER = 1;
constexpr Milliseconds DUE_AT_ONCE{0};

// A dialog that records the buttons pressed. Its timer fires the first time the host has nothing left to
// do, which is after it has shown the dialog as it stands: the key typed then is the user's answer.
class ButtonRecorder final : public DialogProc {
 public:
  ButtonRecorder(ConsoleHost& host, TestTerminal& terminal, std::function<void()> duringInit)
      : host_(host), terminal_(terminal), duringInit_(std::move(duringInit)) {}

  bool InitDialog(WindowRef window) override {
    window_ = window;
    host_.AssignHotKey(window, 'u', EARLY_BUTTON);
    host_.AssignHotKey(window, 'k', LATE_BUTTON);
    host_.StartTimer(window, AFTER_DRAWING_TIMER, DUE_AT_ONCE);
    duringInit_();
    return true;
  }
  std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    if (message == win::WM_TIMER && !typedAfterDrawing_) {
      typedAfterDrawing_ = true;
      terminal_.Type("k\n");
    }
    if (message == win::WM_COMMAND) {
      pressed.push_back(win::CommandId(wParam));
      if (win::CommandId(wParam) == LATE_BUTTON) host_.EndDialog(window_, win::IDOK);
    }
    return 0;
  }

  std::vector<int> pressed;

 private:
  ConsoleHost& host_;
  TestTerminal& terminal_;
  std::function<void()> duringInit_;
  WindowRef window_ = NO_WINDOW;
  bool typedAfterDrawing_ = false;
};

struct TypeAheadCase {
  const char* name;
  bool typedBeforeTheDialog;  // otherwise typed while the user-interface thread waits in its set-up
};
void PrintTo(const TypeAheadCase& test, std::ostream* out) { *out << test.name; }

class ConsoleHostTypeAhead : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(ConsoleHostTypeAhead, AKeyTypedBeforeTheDialogIsShownAgainPressesNothingAndOneTypedAfterDoes) {
  TestTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  ConsoleHost host(terminal.Slave());
  if (GetParam().typedBeforeTheDialog) terminal.Type("u\n");
  ButtonRecorder dialog(host, terminal, [&] {
    if (GetParam().typedBeforeTheDialog) return;
    host.BeforeWait();
    terminal.Type("u\n");
    host.AfterWait();
  });
  EXPECT_EQ(host.RunModalDialog(0, dialog), win::IDOK);
  EXPECT_EQ(dialog.pressed, std::vector<int>{LATE_BUTTON});
}

INSTANTIATE_TEST_SUITE_P(Moments, ConsoleHostTypeAhead,
                         ::testing::Values(TypeAheadCase{"BeforeTheModalRun", true}, TypeAheadCase{"DuringAWait", false}));

}  // namespace
}  // namespace hlx::platform::linux_host
