// An ending request (SIGINT, SIGTERM, SIGHUP) while a read-only command hangs (the identity read of a
// drive that never answers) ends the program within two seconds by that signal: the teardown that would
// wait for the command is cut short, the terminal is given back, and nothing is written to the drive.
// Without a terminal (the automatic mode), on the line host and on the full-screen host.

#include <sys/syscall.h>

#include <csignal>
#include <cstring>

#include "tests/e2e_terminal_program.h"
#include "tests/e2e_tmux_program.h"

namespace hlx::e2e {
namespace {

constexpr char ENDING[] = "The firmware updater ends on request; nothing more is written to the drive.";
// Discovery reads the identity first; the second INQUIRY is the identity read of the version decision.
constexpr char HUNG_IDENTITY_READ[] = R"("op": "12", "nth": 2)";
constexpr auto PROMPT_END = std::chrono::milliseconds(2000);
constexpr int EXIT_BY_SIGNAL_BASE = 128;

using Elapsed = std::chrono::steady_clock::duration;

bool NothingWritten(const fs::path& trace) {
  for (const auto& line : ReadLines(trace))
    if (line.find(" 3b ") != std::string::npos) return false;
  return true;
}

class PromptEndTest : public ProgramTest {
 protected:
  void SetUp() override {
    WriteSampleImages();
    WriteDrives(WithKeys(ONE_DRIVE, HoldingFault(HUNG_IDENTITY_READ)));
  }
  fs::path HeldMark() const { return dir / (std::string(HOLD_RELEASE_FILE) + ".held"); }
};

class PromptEndBySignal : public PromptEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(PromptEndBySignal, WithoutATerminalTheAutomaticModeEndsWithinTwoSecondsByTheSignal) {
  const int signal = GetParam();
  ProgramProcess program(dir, AutomaticMode());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntilHeld(program)) << ReadFile(dir / "stderr.txt");
  program.Signal(signal);
  const int status = program.Wait(PROMPT_END);  // killed with SIGKILL when it takes longer

  const std::string errors = ReadFile(dir / "stderr.txt");
  ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << errors;
  EXPECT_EQ(WTERMSIG(status), signal) << "not within " << PROMPT_END.count() << " ms" << errors;
  EXPECT_NE(errors.find(ENDING), std::string::npos) << errors;
  EXPECT_TRUE(NothingWritten(dir / "trace.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, PromptEndBySignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& signal) { return std::string(::sigabbrev_np(signal.param)); });

TEST_F(PromptEndTest, CtrlCOnTheLineHostEndsTheProgramWithinTwoSeconds) {
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitForFile(HeldMark())) << program.Screen();
  const auto asked = std::chrono::steady_clock::now();
  program.Interrupt();
  const int status = program.WaitStatus();
  const Elapsed took = std::chrono::steady_clock::now() - asked;

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << program.Screen();
  EXPECT_LT(took, PROMPT_END) << program.Screen();
  EXPECT_NE(program.Screen().find(ENDING), std::string::npos) << program.Screen();
  EXPECT_TRUE(NothingWritten(dir / "trace.txt"));
}

TEST_F(PromptEndTest, SigtermOnTheFullScreenHostEndsTheProgramWithinTwoSecondsAndGivesTheTerminalBack) {
  const std::string missing = MissingHelper(TMUX);
  ASSERT_TRUE(missing.empty()) << missing;
  TmuxProgram program(dir, 80, 24);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Keys("y");
  const auto deadline = std::chrono::steady_clock::now() + HOLD_WAIT_LIMIT;
  while (!fs::exists(HeldMark()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(TMUX_POLL_SLICE);
  ASSERT_TRUE(fs::exists(HeldMark())) << program.Screen();
  const pid_t pid = program.ProgramPid();
  ASSERT_GT(pid, 0);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(pidfd, 0);
  ::kill(pid, SIGTERM);
  pollfd ended{pidfd, POLLIN, 0};
  const int polled = ::poll(&ended, 1, static_cast<int>(PROMPT_END.count()));
  ::close(pidfd);

  EXPECT_EQ(polled, 1) << "still running " << PROMPT_END.count() << " ms after the signal\n" << program.Screen();
  ASSERT_TRUE(program.WaitFor("[exit " + std::to_string(EXIT_BY_SIGNAL_BASE + SIGTERM) + "]")) << program.Screen();
  EXPECT_EQ(program.PaneValue("#{alternate_on}"), "0") << "the alternate screen is left";
  EXPECT_EQ(program.PaneValue("#{cursor_flag}"), "1") << "the cursor is shown again";
  EXPECT_NE(ReadFile(dir / "stderr.txt").find(ENDING), std::string::npos) << "the lines held while the screen was drawn";
  EXPECT_TRUE(NothingWritten(dir / "trace.txt"));
}

}  // namespace
}  // namespace hlx::e2e
