// The built program on a full-screen terminal (tmux, a server of the test's own): the dialogs drawn as
// framed windows, boxes on top, driven by keys only. Screens that stand still are compared with the
// expected screens in tests/screens/ (HLX_UPDATE_SCREENS=1 writes them from the run instead).

#include "tests/e2e_tmux_program.h"

namespace hlx::e2e {
namespace {

constexpr char FAILING_WRITE[] = R"("faults": [{"op": "3b", "buffer": "f0", "nth": 100, "sense": "03-0c-00"}])";

class TerminalProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    const std::string missing = MissingHelper(TMUX);
    ASSERT_TRUE(missing.empty()) << missing;
    WriteSampleImages();
  }
  std::string Errors() const { return ReadFile(dir / "stderr.txt"); }
};

TEST_F(TerminalProgramTest, UpdateFromTheWarningToTheRestartByKeysOnly) {
  WriteDrives(ONE_DRIVE);
  TmuxProgram program(dir, 80, 24);
  ASSERT_TRUE(program.WaitForScreen("warning.txt")) << program.Screen();
  program.Keys("y");
  ASSERT_TRUE(program.WaitForScreen("ready.txt")) << program.Screen();
  program.Keys("u");
  ASSERT_TRUE(program.WaitForScreen("restart.txt")) << program.Screen();
  program.Keys("Enter");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
  EXPECT_NE(Errors().find("simulation: the computer would restart now"), std::string::npos) << Errors();
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE));
}

TEST_F(TerminalProgramTest, TheProgressWindowCountsDownFillsItsBarAndCountsTheBytesWritten) {
  // The main image's tenth block waits for the file "go": the progress window stays up meanwhile.
  WriteDrives(WithKeys(ONE_DRIVE, R"("faults": [{"op": "3b", "buffer": "f0", "nth": 10, "hold_until": "go"}])"));
  TmuxProgram program(dir, 80, 24);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Keys("y");
  // The versions shown: the decision is made and the screen no longer stands still.
  ASSERT_TRUE(program.WaitFor("1.00     -->    1.03")) << program.Screen();
  program.Keys("u");
  ASSERT_TRUE(program.WaitFor("It takes about 46 seconds to update.")) << program.Screen();
  EXPECT_TRUE(program.WaitFor("Please wait for a while.")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("45 seconds")) << "the first tick" << program.Screen();
  EXPECT_NE(program.Screen().find("\u2588\u2591"), std::string::npos) << "a bar one step on" << program.Screen();
  EXPECT_NE(program.Screen().find("( update )"), std::string::npos) << program.Screen();
  EXPECT_TRUE(program.WaitFor("written 2304 of 2036480 bytes (0%)")) << "the nine blocks the drive accepted" << program.Screen();
  std::ofstream(dir / "go") << "";
  ASSERT_TRUE(program.WaitForScreen("restart.txt")) << program.Screen();
  program.Keys("Enter");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
}

TEST_F(TerminalProgramTest, FailedUpdateShowsTheFailureAndTheUpdateButtonWorksAgain) {
  WriteDrives(WithKeys(ONE_DRIVE, FAILING_WRITE));
  TmuxProgram program(dir, 80, 24);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Keys("y");
  // The versions shown: the decision is made and the screen no longer stands still.
  ASSERT_TRUE(program.WaitFor("1.00     -->    1.03")) << program.Screen();
  program.Keys("u");
  ASSERT_TRUE(program.WaitFor("command error occured")) << "the worker's box" << program.Screen();
  program.Keys("Enter");
  ASSERT_TRUE(program.WaitForScreen("failed.txt")) << program.Screen();
  program.Keys("Enter");
  ASSERT_TRUE(program.WaitForScreen("ready.txt")) << "the versions from before, the buttons usable" << program.Screen();
  program.Keys("u");
  ASSERT_TRUE(program.WaitForScreen("restart.txt")) << program.Screen();
  program.Keys("Enter");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
}

TEST_F(TerminalProgramTest, TwoDrivesListedAndChoosingAnotherShowsItsVersions) {
  WriteDrives(std::string(ONE_DRIVE) + ", " + R"({"letter": "F", "revision": "1.01", "date": "09/12/24"})");
  TmuxProgram program(dir, 80, 24);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Keys("y");
  ASSERT_TRUE(program.WaitForScreen("two_drives_first.txt")) << program.Screen();
  program.Keys("Down");  // the focus starts on the list
  ASSERT_TRUE(program.WaitForScreen("two_drives_second.txt")) << program.Screen();
  program.Keys("1");
  ASSERT_TRUE(program.WaitForScreen("two_drives_first.txt")) << program.Screen();
  program.Keys("Escape");  // changes nothing here
  program.Keys("F1");
  ASSERT_TRUE(program.WaitForScreen("version_info.txt")) << program.Screen();
  program.Keys("Escape");  // ends the version information
  ASSERT_TRUE(program.WaitForScreen("two_drives_first.txt")) << program.Screen();
  program.Keys("Tab Tab Enter");  // the close button
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.find(" 3b "), std::string::npos) << line;
}

TEST_F(TerminalProgramTest, JapaneseTextsStayInTheirFrames) {
  WriteDrives(ONE_DRIVE, R"("language": "japanese", "code_page": 932, )");
  TmuxProgram program(dir, 80, 24, "ja_JP.UTF-8");
  ASSERT_TRUE(program.WaitForScreen("japanese_warning.txt")) << program.Screen();
  program.Keys("y");
  ASSERT_TRUE(program.WaitForScreen("japanese_ready.txt")) << program.Screen();
  // The box over the dialog cuts no character of the texts underneath in two.
  program.Keys("u");
  ASSERT_TRUE(program.WaitForScreen("japanese_restart.txt")) << program.Screen();
  program.Keys("Enter");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
}

TEST_F(TerminalProgramTest, ResizeRedrawsWithEveryControlVisible) {
  WriteDrives(ONE_DRIVE);
  TmuxProgram program(dir, 120, 40);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Keys("y");
  ASSERT_TRUE(program.WaitFor("[ q: close ]")) << program.Screen();
  program.Resize(80, 24);
  ASSERT_TRUE(program.WaitForScreen("ready.txt")) << program.Screen();
  program.Resize(200, 60);
  ASSERT_TRUE(program.WaitForScreen("ready_200x60.txt")) << program.Screen();
  program.Keys("q");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
}

}  // namespace
}  // namespace hlx::e2e
