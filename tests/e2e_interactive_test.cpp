// The built program in its interactive mode on a terminal (a pseudo-terminal of the test's own): the user
// reads the warning, the drive and both versions, and answers with the terminal's keys; the trace holds
// the update's commands and the drive received the image files.

#include "tests/e2e_terminal_program.h"

namespace hlx::e2e {
namespace {

using InteractiveProgramTest = ProgramTest;

TEST_F(InteractiveProgramTest, UserAnswersYesSeesTheVersionsUpdatesAndIsToldToRestart) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("1) E: VORTANE BD-ROM  HLX-QV40")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("VORTANE BD-ROM")) << "the identity text" << program.Screen();
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("[u] update")) << program.Screen();
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("Firmware update completes.")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("restart PC.")) << program.Screen();
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  EXPECT_NE(program.Screen().find(SIMULATED_RESTART), std::string::npos) << "a restart is asked for" << program.Screen();

  const std::vector<std::string> trace = ReadLines(dir / "trace.txt");
  const std::vector<std::string> update = UpdateCommands();
  EXPECT_TRUE(ContainsRun(trace, update));
  auto writes = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("E 3b ", 0) == 0; });
  };
  EXPECT_EQ(writes(trace), writes(update)) << "no WRITE BUFFER outside the update";
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE));
  EXPECT_EQ(ReadFile(dir / "received" / "loader.bin"), ReadFile(dir / LOADER_IMAGE));
}

// The drive received the image but comes back with its old firmware: the user reads both versions, then
// the failure text, gets the controls back and may close; no restart is asked for, and nothing is sent
// after the identity read that showed it.
TEST_F(InteractiveProgramTest, DriveThatKeepsItsOldFirmwareIsAFailureNamingBothVersionsAndNoRestart) {
  WriteSampleImages();
  WriteDrives(WithKeys(ONE_DRIVE, R"("after_restart": "old")"));
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("[u] update")) << program.Screen();
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("The drive did not take the new firmware.\r\nThe drive reports version 1.00 09/12/01; "
                              "the version written is 1.03 10/01/29."))
      << program.Screen();
  program.Type("");
  ASSERT_TRUE(program.WaitFor("Updater failed.")) << program.Screen();
  program.Type("");
  ASSERT_TRUE(program.WaitFor("[u] update")) << "the controls are back" << program.Screen();
  const std::vector<std::string> trace = ReadLines(dir / "trace.txt");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), INQUIRY_FULL) << "nothing after the identity read";
  EXPECT_TRUE(ContainsRun(trace, UpdateCommands()));
  program.Type("q");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  EXPECT_EQ(program.Screen().find(SIMULATED_RESTART), std::string::npos) << program.Screen();
  EXPECT_EQ(ReadLines(dir / "trace.txt"), trace) << "closing sends nothing";
}

TEST_F(InteractiveProgramTest, KeysActOnlyWhereTheDialogAllowsAndCloseEndsIt) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("x");  // no answer of this box: asked again
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  // The versions shown: the screen no longer stands still (keys typed while it does answer nothing).
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("[q] close")) << program.Screen();
  program.Type("7");  // there is no seventh drive
  program.Type("v");
  ASSERT_TRUE(program.WaitFor("UPHLXQV40ZE_GUI.EXE version 1.00")) << program.Screen();
  program.Type("");  // OK ends the version information
  ASSERT_TRUE(program.WaitFor("[q] close")) << program.Screen();
  program.Type("q");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.rfind("E 3b ", 0), std::string::npos) << line;
}

// Ctrl-C while a box waits for its answer ends the program at once by that signal, without a further
// line from the user; the drive is never written.
TEST_F(InteractiveProgramTest, InterruptWhileABoxWaitsEndsTheProgramAtOnce) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Interrupt();
  const int status = program.WaitStatus();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << program.Screen();
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.rfind("E 3b ", 0), std::string::npos) << line;
}

// --- only what the decision approved reaches the drive ------------------------------------------------

bool WritesAnything(const fs::path& trace) {
  const std::vector<std::string> lines = ReadLines(trace);
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.find(" 3b ") != std::string::npos; });
}

constexpr char HELD_IDENTITY[] = R"("faults": [{"op": "12", "nth": 2, "hold_until": "go"}])";

// Update pressed while the identity is still being read: the press waits for the decision, which refuses.
TEST_F(InteractiveProgramTest, UpdatePressedDuringTheIdentityReadFollowsTheDecision) {
  WriteSampleImages();
  WriteDrives(WithKeys(R"({"letter": "E", "revision": "1.05", "date": "09/12/01"})", HELD_IDENTITY));
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitForFile(dir / "go.held")) << program.Screen();
  program.Type("u");
  std::ofstream(dir / HOLD_RELEASE_FILE).flush();
  ASSERT_TRUE(program.WaitFor("It is unnecessary to update.")) << program.Screen();
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  EXPECT_FALSE(WritesAnything(dir / "trace.txt"));
}

// The image files replaced by older ones after the decision: the bytes that were approved are written.
TEST_F(InteractiveProgramTest, ImagesReplacedAfterTheDecisionChangeNothing) {
  WriteSampleImages();
  const std::string approvedMain = ReadFile(dir / MAIN_IMAGE);
  const std::string approvedLoader = ReadFile(dir / LOADER_IMAGE);
  WriteDrives(ONE_DRIVE);
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  WriteSampleImages("--version 1.01");
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("Firmware update completes.")) << program.Screen();
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), approvedMain);
  EXPECT_EQ(ReadFile(dir / "received" / "loader.bin"), approvedLoader);
}

// Answers the warning, waits for the first drive's versions, types `keys`, and expects "It is unnecessary
// to update.", the end with exit code 0 and no write.
void ExpectNoUpdateAfter(const fs::path& dir, const std::string& keys) {
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  program.Type(keys);
  ASSERT_TRUE(program.WaitFor("It is unnecessary to update.")) << program.Screen();
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  EXPECT_FALSE(WritesAnything(dir / "trace.txt"));
}

// The drive answers otherwise when it is asked again as the update begins (its third INQUIRY): nothing
// is written and the user is told that no update is needed.
TEST_F(InteractiveProgramTest, DriveAnsweringOtherwiseBeforeTheUpdateGetsNothing) {
  WriteSampleImages();
  WriteDrives(WithKeys(ONE_DRIVE, R"("later": {"after_inquiries": 2, "revision": "1.05"})"));
  ExpectNoUpdateAfter(dir, "u");
}

// "2" and "u" typed in one burst over two drives: the press follows the second drive's decision.
TEST_F(InteractiveProgramTest, ChoiceAndUpdateInOneBurstFollowTheChosenDrivesDecision) {
  WriteSampleImages();
  WriteDrives(std::string(ONE_DRIVE) + R"(, {"letter": "F", "revision": "1.05", "date": "09/12/01"})");
  ExpectNoUpdateAfter(dir, "2\nu");
}

// A disc check that answers only after its 5 s wait: the disc counts as present and the warning comes
// before anything is written; the update starts once the check has ended.
TEST_F(InteractiveProgramTest, LateDiscCheckCountsAsADiscBeforeAnyWrite) {
  WriteSampleImages();
  WriteDrives(WithKeys(ONE_DRIVE, R"("faults": [{"op": "51", "nth": 1, "hold_until": "go"}])"));
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("A disc is in a drive.")) << program.Screen();
  EXPECT_TRUE(fs::exists(dir / "go.held")) << "the check still runs";
  EXPECT_FALSE(WritesAnything(dir / "trace.txt"));
  std::ofstream(dir / HOLD_RELEASE_FILE).flush();  // the check answers at last, three seconds or more late
  program.Type("");
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("Firmware update completes.")) << program.Screen();
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  const std::vector<std::string> trace = ReadLines(dir / "trace.txt");
  const auto lastCheck = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& line) { return line.rfind("E 51 ", 0) == 0; });
  const auto firstWrite = std::find_if(trace.begin(), trace.end(), [](const std::string& line) { return line.rfind("E 3b ", 0) == 0; });
  ASSERT_NE(lastCheck, trace.rend());
  EXPECT_LT(lastCheck.base() - trace.begin(), firstWrite - trace.begin());
}

}  // namespace
}  // namespace hlx::e2e
