// The Windows programs under Wine, with their real dialogs: UPHLXQV40ZE_GUI.EXE where the real system
// path is the point (no drive found, the older Windows line, Japanese texts), and the test program
// hlx_gui_sim.exe (the same program over simulated drives) for whole updates. The UI driver
// (hlx_ui_driver.exe, run in the same Wine session) finds the windows by caption, reads their controls
// and presses their buttons; a screenshot of each step goes into the session folder for people to look at.
// The session (prefix, Xvfb, wineserver) is set up once by wine_session.sh; its folder is
// HLX_WINE_SESSION_DIR.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_facts.h"
#include "resources/texts.h"
#include "tests/e2e_program.h"

namespace hlx::wine {
namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::ReadLines;
using platform::LANG_ID_ENGLISH_US;
using platform::LANG_ID_JAPANESE;

constexpr char WINE[] = "/usr/lib/wine/wine64";
constexpr char ENGLISH[] = "en_US.UTF-8";
constexpr char JAPANESE[] = "ja_JP.UTF-8";
constexpr char AUTOMATIC[] = "/au";
// The copy of the shipped program that the session's registry puts on the older Windows line.
constexpr char OLDER_LINE_COPY[] = "HLX98.EXE";
constexpr char PROGRESS_CAPTION[] = "now updating...";
constexpr char VERSION_INFO_CAPTION_EN[] = "veriosn info firmware updater";
constexpr char VERSION_INFO_CAPTION_JA[] = "バージョン情報 ファームウェアアップデータ";
// Button ids of a message box and of our dialogs.
constexpr int ID_OK = 1;
constexpr int ID_NO = 7;
constexpr int TEMPLATE_VERSION_INFO = 100;
// Limits for windows to appear or go, and for programs to end (milliseconds): generous, for a loaded
// two-core machine; a passing run takes a fraction of them.
constexpr int APPEAR_MS = 60000;
constexpr int GONE_MS = 20000;
constexpr auto PROGRAM_END = std::chrono::seconds(60);
constexpr auto DISCOVERY_RETRY = std::chrono::milliseconds(3500);
constexpr int EXIT_NOT_UPDATED = 1;
constexpr int EXIT_UPDATED = 0;
constexpr int KILLED = -1;

fs::path SessionDir() {
  const char* dir = std::getenv("HLX_WINE_SESSION_DIR");
  return dir ? fs::path(dir) : fs::path();
}

// KEY=VALUE lines of the session's environment file.
std::vector<std::string> SessionEnvironment() {
  return ReadLines(SessionDir() / "session.env");
}

// How the driver prints a text: quoted, with \r \n " and \ escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out + "\"";
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

// A Windows program started under the session's Wine; ended by its id if it outlives the test.
class WineProcess {
 public:
  WineProcess(const fs::path& dir, const std::vector<std::string>& command, const std::string& language,
              const std::string& driveFile, const fs::path& output)
      : started_(std::chrono::steady_clock::now()) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    for (const auto& assignment : SessionEnvironment()) ::putenv(::strdup(assignment.c_str()));
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("LANG", language.c_str(), 1);
    ::setenv("LC_ALL", language.c_str(), 1);
    if (driveFile.empty()) ::unsetenv("HLX_SIM_DRIVES");
    else ::setenv("HLX_SIM_DRIVES", driveFile.c_str(), 1);
    std::FILE* in = std::freopen("/dev/null", "r", stdin);
    std::FILE* out = std::freopen(output.c_str(), "w", stdout);
    std::FILE* err = std::freopen((output.string() + ".err").c_str(), "w", stderr);
    if (!in || !out || !err) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(WINE)};
    for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execv(WINE, argv.data());
    ::_exit(127);
  }
  ~WineProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;

  // The exit code, or KILLED when the program had to be ended after `limit`.
  int WaitForExit(std::chrono::milliseconds limit = PROGRAM_END) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return KILLED;
      }
      ::usleep(POLL_US);
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : KILLED;
  }
  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  }

 private:
  static constexpr useconds_t POLL_US = 10000;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::chrono::steady_clock::time_point started_;
};

struct DriverResult {
  int exitCode = KILLED;
  std::vector<std::string> lines;
};

class WineRow : public ::testing::Test {
 protected:
  WineRow() {
    // A parameterised test's name holds a slash: one file name per row.
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name_.begin(), name_.end(), '/', '-');
    dir = SessionDir() / "rows" / name_;
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  void SetUp() override {
    ASSERT_FALSE(SessionDir().empty()) << "HLX_WINE_SESSION_DIR names no session";
    ASSERT_TRUE(fs::exists(SessionDir() / "session.env")) << "the Wine session was not started";
    for (const char* program : {HLX_WINDOWS_PROGRAM, HLX_WINDOWS_SIM_PROGRAM, HLX_WINDOWS_UI_DRIVER}) {
      ASSERT_TRUE(fs::exists(program)) << program << " is missing: build the mingw-x86_64 preset first";
    }
  }

  std::unique_ptr<WineProcess> Start(const std::string& program, std::vector<std::string> arguments,
                                     const std::string& language = ENGLISH, const std::string& driveFile = "") {
    arguments.insert(arguments.begin(), program);
    return std::make_unique<WineProcess>(dir, arguments, language, driveFile, dir / ("program-" + Step() + ".txt"));
  }

  // Runs one driver command to its end and returns what it printed.
  DriverResult Driver(const std::vector<std::string>& arguments, const std::string& language = ENGLISH) {
    std::vector<std::string> command{HLX_WINDOWS_UI_DRIVER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path output = dir / ("driver-" + Step() + ".txt");
    WineProcess driver(dir, command, language, "", output);
    DriverResult result;
    result.exitCode = driver.WaitForExit();
    result.lines = ReadLines(output);
    for (auto& line : result.lines) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return result;
  }

  // Waits for the window (with control `controlId`, when given) and returns its lines: the window, then
  // its controls.
  std::vector<std::string> WaitForWindow(const std::string& caption, const std::string& language = ENGLISH,
                                         int controlId = 0) {
    const DriverResult seen =
        Driver({"wait", caption, std::to_string(APPEAR_MS), std::to_string(controlId)}, language);
    EXPECT_EQ(seen.exitCode, 0) << "no window \"" << caption << "\"\n" << Joined(seen.lines);
    Screenshot(caption);
    return seen.lines;
  }

  void Press(const std::string& caption, int controlId, const std::string& language = ENGLISH) {
    const DriverResult pressed = Driver({"press", caption, std::to_string(controlId)}, language);
    EXPECT_TRUE(HasLine(pressed.lines, "pressed " + std::to_string(controlId))) << Joined(pressed.lines);
  }

  int CountWindows(const std::string& caption) {
    const DriverResult counted = Driver({"count", caption});
    for (const auto& line : counted.lines) {
      if (line.rfind("count ", 0) == 0) return std::stoi(line.substr(6));
    }
    return -1;
  }

  void Screenshot(const std::string& what) {
    std::string label;
    for (char c : what) label += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const fs::path file = SessionDir() / "screens" / (name_ + "-" + Step() + "-" + label + ".png");
    const std::string display = [] {
      for (const auto& assignment : SessionEnvironment()) {
        if (assignment.rfind("DISPLAY=", 0) == 0) return assignment.substr(8);
      }
      return std::string();
    }();
    const std::string command = "import -display " + display + " -window root '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Waits for the program's message box with `button`: caption "firmware updater" (or its Japanese form),
  // and the text `textId`.
  void ExpectMessageBox(int textId, std::uint16_t language, int button = ID_OK) {
    const std::string locale = language == LANG_ID_JAPANESE ? JAPANESE : ENGLISH;
    const auto lines = WaitForWindow(LoadText(IDS_CAPTION, language), locale, button);
    const std::string where = Joined(lines);
    EXPECT_EQ(lines.empty() ? "" : lines.front(), "window " + Quoted(LoadText(IDS_CAPTION, language))) << where;
    bool found = false;
    for (const auto& line : lines) {
      if (line.size() >= Quoted(LoadText(textId, language)).size() &&
          line.compare(line.size() - Quoted(LoadText(textId, language)).size(), std::string::npos,
                       Quoted(LoadText(textId, language))) == 0 &&
          line.rfind("control ", 0) == 0) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "text " << textId << " not in the box:\n" << where;
  }

  // Answers the box with `button` and waits for it to go.
  void Answer(std::uint16_t language, int button) {
    const std::string caption = LoadText(IDS_CAPTION, language);
    const std::string locale = language == LANG_ID_JAPANESE ? JAPANESE : ENGLISH;
    Press(caption, button, locale);
  }

  void WriteSampleImages(const std::string& options = "") {
    const std::string command = "cd '" + dir.string() + "' && " + HLX_SAMPLE_IMAGES_PATH + " . " + options + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void WriteDrives(const std::string& drives) {
    std::ofstream(dir / "drives.json") << R"({"platform": 2, "trace": "trace.txt", "drives": [)" << drives << "]}";
  }

  std::string Step() { return std::to_string(++step_); }

  fs::path dir;

 private:
  std::string name_;
  int step_ = 0;
};

// The commands of a whole automatic update: discovery, the decision's INQUIRY, the update, the rescan.
std::vector<std::string> AutomaticUpdateTrace() {
  std::vector<std::string> expected{e2e::READ_DRIVE_INFO, e2e::INQUIRY_FULL, e2e::INQUIRY_FULL};
  const auto update = e2e::UpdateCommands();
  expected.insert(expected.end(), update.begin(), update.end());
  expected.push_back(e2e::READ_DRIVE_INFO);
  expected.push_back(e2e::INQUIRY_FULL);
  return expected;
}

TEST_F(WineRow, AutomaticUpdateShowsTheProgressWindowAndSendsTheCommandTable) {
  WriteSampleImages();
  WriteDrives(e2e::ONE_DRIVE);
  // The watch for the progress window starts first: the window lives only while the images are written.
  auto watch = std::make_unique<WineProcess>(
      dir, std::vector<std::string>{HLX_WINDOWS_UI_DRIVER, "wait", PROGRESS_CAPTION, std::to_string(APPEAR_MS)},
      ENGLISH, "", dir / "progress.txt");
  auto program = Start(HLX_WINDOWS_SIM_PROGRAM, {AUTOMATIC}, ENGLISH, "drives.json");
  EXPECT_EQ(watch->WaitForExit(), 0);
  const auto progress = ReadLines(dir / "progress.txt");
  EXPECT_EQ(program->WaitForExit(), EXIT_UPDATED) << ReadFile(dir / "program-1.txt.err");

  const std::string seen = Joined(progress);
  EXPECT_NE(seen.find("window \"now updating...\""), std::string::npos) << seen;
  EXPECT_NE(seen.find(Quoted("It takes about 46 seconds to update.\r\nPlease wait for a while.")), std::string::npos) << seen;
  EXPECT_NE(seen.find("control 1007 msctls_progress32"), std::string::npos) << seen;
  // The Windows program writes the trace in text mode: its lines end in CR LF.
  auto trace = ReadLines(dir / "trace.txt");
  for (auto& line : trace) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  const auto expected = AutomaticUpdateTrace();
  for (std::size_t i = 0; i < std::min(trace.size(), expected.size()); ++i) {
    ASSERT_EQ(trace[i], expected[i]) << "trace line " << i + 1;
  }
  EXPECT_EQ(trace.size(), expected.size());
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / e2e::MAIN_IMAGE));
  EXPECT_EQ(ReadFile(dir / "received" / "loader.bin"), ReadFile(dir / e2e::LOADER_IMAGE));
}

// Automatic runs that stop with a message box: the box's text, then exit code 1 once it is answered.
struct StoppedRun {
  const char* name;
  const char* imageOptions;
  std::string drives;
  int textId;
};

class WineStoppedRun : public WineRow, public ::testing::WithParamInterface<StoppedRun> {};

TEST_P(WineStoppedRun, ShowsItsMessageAndEndsWithOne) {
  const StoppedRun& run = GetParam();
  WriteSampleImages(run.imageOptions);
  WriteDrives(run.drives);
  auto program = Start(HLX_WINDOWS_SIM_PROGRAM, {AUTOMATIC}, ENGLISH, "drives.json");
  ExpectMessageBox(run.textId, LANG_ID_ENGLISH_US);
  Answer(LANG_ID_ENGLISH_US, ID_OK);
  EXPECT_EQ(program->WaitForExit(), EXIT_NOT_UPDATED);
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.find(" 3b "), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(dir / "received" / "main.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WineStoppedRun,
    ::testing::Values(StoppedRun{"NotNewer", "--version 0.99", e2e::ONE_DRIVE, IDS_UPDATE_UNNECESSARY},
                      StoppedRun{"TwoDrives", "", std::string(e2e::ONE_DRIVE) + R"(, {"letter": "F"})",
                                 IDS_MORE_THAN_ONE_DRIVE}),
    [](const auto& row) { return std::string(row.param.name); });

// The shipped program on Wine's own volumes: Wine refuses pass-through on C: and opens no other volume,
// so nothing is found, and only after the second scan 3500 ms later. In English and in Japanese.
class WineNoDrive : public WineRow, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(WineNoDrive, TheShippedProgramFindsNoDriveAfterTheRetry) {
  const std::uint16_t language = GetParam();
  const std::string locale = language == LANG_ID_JAPANESE ? JAPANESE : ENGLISH;
  auto program = Start(HLX_WINDOWS_PROGRAM, {AUTOMATIC}, locale);
  ExpectMessageBox(IDS_TARGET_NOT_FOUND, language);
  EXPECT_GE(program->Elapsed(), DISCOVERY_RETRY);
  Answer(language, ID_OK);
  EXPECT_EQ(program->WaitForExit(), EXIT_NOT_UPDATED);
}

INSTANTIATE_TEST_SUITE_P(Languages, WineNoDrive, ::testing::Values(LANG_ID_ENGLISH_US, LANG_ID_JAPANESE),
                         [](const auto& row) { return row.param == LANG_ID_JAPANESE ? "Japanese" : "English"; });

TEST_F(WineRow, OnTheOlderWindowsLineTheAutomaticModeEndsAtOnceWithoutAWord) {
  // The same program under a name that the session's registry sets to the older line (platform id 1):
  // the ASPI layer loads, and the automatic mode, which works only through pass-through, ends.
  fs::copy_file(HLX_WINDOWS_PROGRAM, dir / OLDER_LINE_COPY);
  auto program = Start((dir / OLDER_LINE_COPY).string(), {AUTOMATIC});
  // A message box would wait for an answer: the program ending by itself shows that none was shown.
  EXPECT_EQ(program->WaitForExit(), EXIT_NOT_UPDATED);
  EXPECT_EQ(CountWindows(LoadText(IDS_CAPTION, LANG_ID_ENGLISH_US)), 0);
}

// The warning that opens the interactive mode, answered No: the program ends and no drive is touched.
class WineWarning : public WineRow, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(WineWarning, AnsweredNoEndsTheProgramWithoutTouchingADrive) {
  const std::uint16_t language = GetParam();
  const std::string locale = language == LANG_ID_JAPANESE ? JAPANESE : ENGLISH;
  WriteDrives(e2e::ONE_DRIVE);
  // English over the simulated drive (whose trace shows nothing was sent); Japanese with the shipped program.
  auto program = language == LANG_ID_JAPANESE ? Start(HLX_WINDOWS_PROGRAM, {}, locale)
                                              : Start(HLX_WINDOWS_SIM_PROGRAM, {}, locale, "drives.json");
  ExpectMessageBox(IDS_WARNING, language, ID_NO);
  Answer(language, ID_NO);
  EXPECT_NE(program->WaitForExit(), KILLED);
  EXPECT_FALSE(fs::exists(dir / "trace.txt") && !ReadLines(dir / "trace.txt").empty()) << ReadFile(dir / "trace.txt");
}

INSTANTIATE_TEST_SUITE_P(Languages, WineWarning, ::testing::Values(LANG_ID_ENGLISH_US, LANG_ID_JAPANESE),
                         [](const auto& row) { return row.param == LANG_ID_JAPANESE ? "Japanese" : "English"; });

TEST_F(WineRow, ASecondCopyEndsAtOnceAndShowsNothing) {
  WriteDrives(e2e::ONE_DRIVE);
  auto first = Start(HLX_WINDOWS_SIM_PROGRAM, {}, ENGLISH, "drives.json");
  ExpectMessageBox(IDS_WARNING, LANG_ID_ENGLISH_US, ID_NO);
  const int windows = CountWindows(LoadText(IDS_CAPTION, LANG_ID_ENGLISH_US));
  auto second = Start(HLX_WINDOWS_SIM_PROGRAM, {AUTOMATIC}, ENGLISH, "drives.json");
  EXPECT_EQ(second->WaitForExit(), EXIT_NOT_UPDATED);
  EXPECT_EQ(CountWindows(LoadText(IDS_CAPTION, LANG_ID_ENGLISH_US)), windows);
  Screenshot("after-second-copy");
  Answer(LANG_ID_ENGLISH_US, ID_NO);
  EXPECT_NE(first->WaitForExit(), KILLED);
  EXPECT_TRUE(ReadLines(dir / "trace.txt").empty());
}

// The version-information dialog in each language, shown by the driver from the program's own resources:
// every static text fits its control in the font that the session substitutes for "MS UI Gothic".
class WineVersionInfo : public WineRow, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(WineVersionInfo, EveryTextFitsItsControl) {
  const std::uint16_t language = GetParam();
  const std::string locale = language == LANG_ID_JAPANESE ? JAPANESE : ENGLISH;
  const std::string caption = language == LANG_ID_JAPANESE ? VERSION_INFO_CAPTION_JA : VERSION_INFO_CAPTION_EN;
  auto shown = std::make_unique<WineProcess>(
      dir, std::vector<std::string>{HLX_WINDOWS_UI_DRIVER, "layout", std::to_string(TEMPLATE_VERSION_INFO),
                                    std::to_string(APPEAR_MS)},
      locale, "", dir / "layout.txt");
  WaitForWindow(caption, locale);
  Press(caption, ID_OK, locale);
  EXPECT_EQ(shown->WaitForExit(), 0);
  const auto lines = ReadLines(dir / "layout.txt");
  EXPECT_TRUE(HasLine(lines, "window " + Quoted(caption))) << Joined(lines);
  int measured = 0;
  for (const auto& line : lines) {
    if (line.rfind("fits ", 0) == 0) ++measured;
    EXPECT_NE(line.rfind("clipped ", 0), 0u) << line;
  }
  EXPECT_EQ(measured, 2) << Joined(lines);
}

INSTANTIATE_TEST_SUITE_P(Languages, WineVersionInfo, ::testing::Values(LANG_ID_ENGLISH_US, LANG_ID_JAPANESE),
                         [](const auto& row) { return row.param == LANG_ID_JAPANESE ? "Japanese" : "English"; });

}  // namespace
}  // namespace hlx::wine
