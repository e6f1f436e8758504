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

// In Japanese the host's own words are Japanese too: the boxes' icon words and button labels (their keys
// stay y n o c) and the bytes line under the countdown.
TEST_F(TerminalProgramTest, JapaneseTextsStayInTheirFrames) {
  // The main image's tenth block waits for the file "go": the progress window stays up meanwhile.
  WriteDrives(WithKeys(ONE_DRIVE, R"("faults": [{"op": "3b", "buffer": "f0", "nth": 10, "hold_until": "go"}])"),
              R"("language": "japanese", "code_page": 932, )");
  TmuxProgram program(dir, 80, 24, "ja_JP.UTF-8");
  ASSERT_TRUE(program.WaitForScreen("japanese_warning.txt")) << program.Screen();
  program.Keys("y");
  ASSERT_TRUE(program.WaitForScreen("japanese_ready.txt")) << program.Screen();
  program.Keys("u");
  EXPECT_TRUE(program.WaitFor("2036480 バイト中 2304 バイト書き込み済み (0%)")) << program.Screen();
  std::ofstream(dir / "go") << "";
  // The box over the dialog cuts no character of the texts underneath in two.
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

// A box that the terminal cannot show whole says how large the terminal must be and waits: a key typed
// meanwhile answers nothing, and once the terminal is large enough the whole warning is there.
TEST_F(TerminalProgramTest, ABoxThatDoesNotFitAsksForALargerTerminalAndWaits) {
  WriteDrives(ONE_DRIVE);
  TmuxProgram program(dir, 60, 20);
  ASSERT_TRUE(program.WaitFor("enlarge the terminal to at least 67 x 20")) << program.Screen();
  EXPECT_EQ(program.Screen().find("Execute?"), std::string::npos) << program.Screen();
  program.Keys("y");
  program.Resize(100, 30);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  const std::string screen = program.Screen();
  for (const char* line : {"The use in an improper way may cause the serious obstacle", "[Notes]",
                           "-This function requires administrative rights to execute.", "Execute?", "[ y: Yes ]"})
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  program.Resize(60, 20);
  ASSERT_TRUE(program.WaitFor("enlarge the terminal to at least 67 x 20")) << program.Screen();
  program.Resize(100, 30);
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  program.Keys("n");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << "the y typed while it was too small answered nothing" << program.Screen();
  EXPECT_TRUE(ReadLines(dir / "trace.txt").empty());
}

TEST_F(TerminalProgramTest, JapaneseBoxThatDoesNotFitAsksInJapanese) {
  WriteDrives(ONE_DRIVE, R"("language": "japanese", "code_page": 932, )");
  TmuxProgram program(dir, 60, 20, "ja_JP.UTF-8");
  ASSERT_TRUE(program.WaitFor("以上に広げてください")) << program.Screen();
  program.Resize(100, 30);
  ASSERT_TRUE(program.WaitFor("実行しますか？")) << program.Screen();
  program.Keys("n");
  ASSERT_TRUE(program.WaitFor("[exit 0]")) << program.Screen();
}

bool WaitForFile(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + TMUX_SCREEN_WAIT;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(TMUX_POLL_SLICE);
  }
  return true;
}

constexpr int SUMMARY_COLUMNS = 160;

// /au on a full screen: when the screen is given back, one line stays with the drive, both versions and
// the outcome.
struct SummaryCase {
  const char* name;
  std::string drive;     // the drive file's drive
  const char* language;  // the locale
  std::vector<const char*> answers;  // keys for the boxes that the run shows, each once it is there
  bool interrupt;        // Ctrl-C while the main image is being written
  std::string summary;   // the line that stays
  const char* exitLine;
};

void PrintTo(const SummaryCase& test, std::ostream* out) { *out << test.name << " " << test.language; }

class SummaryLineTest : public TerminalProgramTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryLineTest, OneLineStaysAfterTheFullScreen) {
  const SummaryCase& test = GetParam();
  WriteDrives(test.drive);
  // Wide enough that the line is not wrapped by the terminal.
  TmuxProgram program(dir, SUMMARY_COLUMNS, 24, test.language, PaneLaunch{"/au", true});
  if (test.interrupt) {
    ASSERT_TRUE(WaitForFile(dir / "go.held")) << program.Screen();
    program.Keys("C-c");
    // At once, in the progress window, while the update goes on.
    const bool japanese = std::string(test.language).starts_with("ja");
    ASSERT_TRUE(program.WaitFor(japanese ? "中断できません" : "cannot be interrupted now")) << program.Screen();
    EXPECT_NE(program.Screen().find(japanese ? "アップデート中です" : "now updating..."), std::string::npos) << program.Screen();
    std::ofstream(dir / "go") << "";
  }
  for (const char* answer : test.answers) {
    ASSERT_TRUE(program.WaitFor(answer)) << program.Screen();
    program.Keys("Enter");
  }
  ASSERT_TRUE(program.WaitFor(test.exitLine)) << program.Screen();
  const std::string screen = program.Screen();
  EXPECT_NE(screen.find(test.summary), std::string::npos) << screen;
}

constexpr char FAILS_AT_BLOCK_100[] = R"("faults": [{"op": "3b", "buffer": "f0", "nth": 100, "sense": "03-0c-00"}])";
constexpr char HOLDS_BLOCK_100[] = R"("faults": [{"op": "3b", "buffer": "f0", "nth": 100, "hold_until": "go"}])";
const std::string NOT_NEWER_DRIVE = R"({"letter": "E", "revision": "1.03", "date": "10/01/29", "received": "received"})";

const SummaryCase SUMMARY_CASES[] = {
    {"Updated", ONE_DRIVE, "en_US.UTF-8", {}, false,
     "drive E: (simulated), firmware 1.00 -> 1.03: updated; the new firmware runs once the computer has restarted",
     "[exit 0]"},
    {"Updated", ONE_DRIVE, "ja_JP.UTF-8", {}, false,
     "ドライブ E: (simulated)、ファームウェア 1.00 → 1.03: アップデートしました。", "[exit 0]"},
    {"NotNewer", NOT_NEWER_DRIVE, "en_US.UTF-8", {"It is unnecessary to update."}, false,
     "drive E: (simulated), firmware 1.03 -> 1.03: not updated: the image is not newer than the drive's firmware",
     "[exit 1]"},
    {"NotNewer", NOT_NEWER_DRIVE, "ja_JP.UTF-8", {"書き換え不要です"}, false,
     "アップデートしませんでした: イメージはドライブのファームウェアより新しくありません", "[exit 1]"},
    {"Failed", WithKeys(ONE_DRIVE, FAILS_AT_BLOCK_100), "en_US.UTF-8", {"command error occured", "Updater failed."}, false,
     "drive E: (simulated), firmware 1.00 -> 1.03: failed: command error occured; ", "[exit 1]"},
    {"Failed", WithKeys(ONE_DRIVE, FAILS_AT_BLOCK_100), "ja_JP.UTF-8", {"コマンドエラーが発生しました", "アップデートに失敗しました"}, false,
     "ドライブ E: (simulated)、ファームウェア 1.00 → 1.03: 失敗しました: コマンドエラーが発生しました。; ", "[exit 1]"},
    {"Interrupted", WithKeys(ONE_DRIVE, HOLDS_BLOCK_100), "en_US.UTF-8", {}, true,
     "drive E: (simulated), firmware 1.00 -> 1.03: updated, then ended on request before the restart", "[exit 130]"},
    {"Interrupted", WithKeys(ONE_DRIVE, HOLDS_BLOCK_100), "ja_JP.UTF-8", {}, true,
     "アップデートした後、要求により再起動の前に終了しました", "[exit 130]"},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, SummaryLineTest, ::testing::ValuesIn(SUMMARY_CASES));

}  // namespace
}  // namespace hlx::e2e
