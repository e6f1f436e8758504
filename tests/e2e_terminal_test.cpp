// The built program on a full-screen terminal (tmux, a server of the test's own): the dialogs drawn as
// framed windows, boxes on top, driven by keys only. Screens that stand still are compared with the
// expected screens in tests/screens/ (HLX_UPDATE_SCREENS=1 writes them from the run instead).

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/e2e_environment.h"
#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr auto SCREEN_WAIT = std::chrono::seconds(30);
constexpr auto POLL_SLICE = std::chrono::milliseconds(20);
constexpr char FAILING_WRITE[] = R"("faults": [{"op": "3b", "buffer": "f0", "nth": 100, "sense": "03-0c-00"}])";

const fs::path SCREENS = fs::path(__FILE__).parent_path() / "screens";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    ::pclose(pipe);
  }
  return output;
}

// The program in a tmux pane of `cols` by `rows`, in `language` (a UTF-8 locale).
class TmuxProgram {
 public:
  TmuxProgram(const fs::path& dir, int cols, int rows, const std::string& language = "en_US.UTF-8")
      : server_("hlx-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    const std::string program = "cd " + Quoted(dir.string()) + " && HLX_SIM_DRIVES=drives.json LANG=" + language +
                                " LC_ALL=" + language + " " + HLX_PROGRAM_PATH + " 2>stderr.txt; echo \"[exit $?]\"; read";
    Tmux("-f /dev/null new-session -d -s hlx -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
         " " + Quoted(program));
    Tmux("set-option -t hlx remain-on-exit on");
    socket_ = Output(Command("display-message -p '#{socket_path}'"));
    if (!socket_.empty() && socket_.back() == '\n') socket_.pop_back();
  }
  // The server goes, and its socket with it.
  ~TmuxProgram() {
    Tmux("kill-server");
    if (!socket_.empty()) fs::remove(socket_);
  }

  std::string Screen() const { return Output(Command("capture-pane -p -t hlx")); }
  // Waits until the screen shows `text`; false when it did not in time.
  bool WaitFor(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + SCREEN_WAIT;
    while (Screen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(POLL_SLICE);
    }
    return true;
  }
  // Waits until the screen is the expected one in tests/screens/`name`; false when it did not become it.
  bool WaitForScreen(const std::string& name) const {
    const fs::path expected = SCREENS / name;
    if (std::getenv("HLX_UPDATE_SCREENS")) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::ofstream(expected) << Screen();
    }
    const std::string wanted = ReadFile(expected);
    const auto deadline = std::chrono::steady_clock::now() + SCREEN_WAIT;
    while (Screen() != wanted) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(POLL_SLICE);
    }
    return true;
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t hlx " + keys); }
  void Resize(int cols, int rows) const {
    Tmux("resize-window -t hlx -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

 private:
  std::string Command(const std::string& arguments) const {
    return std::string(TMUX.path) + " -L " + Quoted(server_) + " " + arguments;
  }
  void Tmux(const std::string& arguments) const { std::system((Command(arguments) + " >/dev/null 2>&1").c_str()); }

  std::string server_;
  std::string socket_;
};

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
  ASSERT_TRUE(program.WaitFor("[ u: update ]")) << program.Screen();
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
  ASSERT_TRUE(program.WaitFor("[ u: update ]")) << program.Screen();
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

}  // namespace
}  // namespace hlx::e2e
