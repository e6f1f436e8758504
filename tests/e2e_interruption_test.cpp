// The built program asked to end from outside at every stage of an automatic update: a signal inside
// the stretch from the first firmware write to the end of the poll lets the update run to its end, one
// outside it ends the program cleanly; either way the program ends by that signal, with the screen saver
// switched back on. A standard error that nobody reads any more never ends the program.

#include <csignal>
#include <cstring>

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr char NOTICE[] = "The firmware update cannot be interrupted now; the program ends when the update is over.";
constexpr char ENDING[] = "The firmware updater ends on request; nothing more is written to the drive.";
constexpr char SAVER_OFF[] = "simulation: screen saver off";
constexpr char SAVER_ON[] = "simulation: screen saver on";

// Where the signal comes: the command that the drive holds until the test has sent it.
struct Stage {
  const char* name;
  const char* heldCommand;  // a fault of the drive file, without "hold_until"
  bool insideTheStretch;
};

// The command counts include discovery and the decision: INQUIRY 1 and 2 come before the update, 3 asks
// the drive again as the update begins, 4 is the poll's, 5 the identity read that ends the update, 6 the
// rescan's after it; TEST UNIT READY 1 and 2 come before the eject, 3 is the first poll.
constexpr Stage STAGES[] = {
    {"BeforeTheFirstWrite", R"("op": "1b", "nth": 1)", false},
    {"DuringTheMainImage", R"("op": "3b", "buffer": "f0", "nth": 100)", true},
    {"DuringThePoll", R"("op": "00", "nth": 4)", true},
    {"AfterTheEnd", R"("op": "12", "nth": 6)", false},
};

struct SignalCase {
  Stage stage;
  int signal;
};
void PrintTo(const SignalCase& test, std::ostream* out) { *out << test.stage.name << " " << ::strsignal(test.signal); }

std::vector<SignalCase> SignalTable() {
  std::vector<SignalCase> table;
  for (const Stage& stage : STAGES) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) table.push_back({stage, signal});
  }
  return table;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The screen saver was on at the start, switched off for the run, and is on again at the end.
void ExpectScreenSaverRestored(const std::string& errors) {
  const std::size_t off = errors.find(SAVER_OFF);
  ASSERT_NE(off, std::string::npos) << errors;
  EXPECT_GT(errors.rfind(SAVER_ON), off) << errors;
  EXPECT_EQ(Count(errors, SAVER_ON), 1u) << errors;
}

class InterruptionTest : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  void WriteDrivesHolding(const char* heldCommand) {
    WriteSampleImages();
    WriteDrives(WithKeys(ONE_DRIVE, HoldingFault(heldCommand)), R"("screen_saver": true, )");
  }
  bool UpdateRanToItsEnd() {
    return ContainsRun(ReadLines(dir / "trace.txt"), UpdateCommands()) &&
           ReadFile(dir / "received" / "main.bin") == ReadFile(dir / MAIN_IMAGE);
  }
};

TEST_P(InterruptionTest, InsideTheStretchTheUpdateEndsFirstAndTheProgramAlwaysEndsByTheSignal) {
  const SignalCase& test = GetParam();
  WriteDrivesHolding(test.stage.heldCommand);
  ProgramProcess program(dir, AutomaticMode());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntilHeld(program)) << ReadFile(dir / "stderr.txt");
  program.Signal(test.signal);
  // The drive goes on only once the program has taken the signal, so that it comes at this very stage.
  ASSERT_TRUE(program.WaitForText(dir / "stderr.txt", test.stage.insideTheStretch ? NOTICE : ENDING, HOLD_WAIT_LIMIT))
      << ReadFile(dir / "stderr.txt");
  ReleaseHold();
  const int status = program.Wait(PROGRAM_RUN_LIMIT);

  const std::string errors = ReadFile(dir / "stderr.txt");
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status << "\n" << errors;
  EXPECT_EQ(WTERMSIG(status), test.signal) << errors;
  EXPECT_EQ(Count(errors, ENDING), 1u) << errors;
  ExpectScreenSaverRestored(errors);
  const bool wrote = ReadFile(dir / "trace.txt").find("E 3b ") != std::string::npos;
  if (test.stage.insideTheStretch) {
    EXPECT_TRUE(UpdateRanToItsEnd()) << errors;
    EXPECT_EQ(Count(errors, NOTICE), 1u) << errors;
  } else {
    EXPECT_EQ(Count(errors, NOTICE), 0u) << errors;
    // Before the stretch nothing is written any more; after it, the update had ended already.
    EXPECT_EQ(wrote, UpdateRanToItsEnd()) << errors;
    EXPECT_EQ(wrote, std::string(test.stage.name) == "AfterTheEnd") << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, InterruptionTest, ::testing::ValuesIn(SignalTable()));

TEST_F(InterruptionTest, SignalsThatComeAgainInsideTheStretchAreToldOnceAndTheFirstOneEndsTheProgram) {
  WriteDrivesHolding(STAGES[1].heldCommand);
  ProgramProcess program(dir, AutomaticMode());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntilHeld(program)) << ReadFile(dir / "stderr.txt");
  program.Signal(SIGTERM);
  // Signals that are waiting together are taken lowest number first: the next ones go once this one is in.
  ASSERT_TRUE(program.WaitForText(dir / "stderr.txt", NOTICE, HOLD_WAIT_LIMIT)) << ReadFile(dir / "stderr.txt");
  program.Signal(SIGINT);
  program.Signal(SIGQUIT);
  ReleaseHold();
  const int status = program.Wait(PROGRAM_RUN_LIMIT);

  const std::string errors = ReadFile(dir / "stderr.txt");
  ASSERT_TRUE(WIFSIGNALED(status)) << errors;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(UpdateRanToItsEnd()) << errors;
  EXPECT_EQ(Count(errors, NOTICE), 1u) << errors;
  ExpectScreenSaverRestored(errors);
}

TEST_F(InterruptionTest, AStandardErrorThatNobodyReadsAnyMoreDoesNotStopTheUpdate) {
  WriteDrivesHolding(STAGES[1].heldCommand);
  ProgramProcess::Launch launch = AutomaticMode();
  launch.errorPipe = true;
  ProgramProcess program(dir, launch);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntilHeld(program)) << ReadFile(dir / "stderr.txt");
  program.CloseErrorPipe();
  ReleaseHold();
  const int status = program.Wait(PROGRAM_RUN_LIMIT);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(UpdateRanToItsEnd());
}

}  // namespace
}  // namespace hlx::e2e
