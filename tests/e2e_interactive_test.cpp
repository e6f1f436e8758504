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

}  // namespace
}  // namespace hlx::e2e
