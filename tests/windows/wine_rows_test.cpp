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
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "sim/sim_drive.h"
#include "sim/sim_session.h"
#include "tests/e2e_program.h"
#include "tools/sample_images.h"
#include "ui/updater_dialog.h"

namespace hlx::wine {
namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::ReadLines;
using platform::LANG_ID_ENGLISH_US;
using platform::LANG_ID_JAPANESE;

constexpr char WINE[] = "/usr/lib/wine/wine64";
// ImageMagick's screenshot tool, by its full path: nothing here depends on the caller's PATH.
constexpr char IMPORT[] = "/usr/bin/import";
constexpr char SYSTEM_PATH[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr char ENGLISH[] = "en_US.UTF-8";
constexpr char JAPANESE[] = "ja_JP.UTF-8";
constexpr char AUTOMATIC[] = "/au";
// The copy of the shipped program that the session's registry puts on the older Windows line.
constexpr char OLDER_LINE_COPY[] = "HLX98.EXE";
// Button ids of a message box and of our dialogs.
constexpr int ID_OK = win::IDOK;
constexpr int ID_NO = win::IDNO;
constexpr int ID_YES = win::IDYES;
constexpr int ID_CLOSE = win::IDCANCEL;  // the main dialog's close button
// Limits for windows to appear or go, and for programs to end (milliseconds): generous, for a loaded
// two-core machine; a passing run takes a fraction of them.
constexpr int APPEAR_MS = 60000;
constexpr int GONE_MS = 20000;
constexpr auto PROGRAM_END = std::chrono::seconds(60);
constexpr auto DISCOVERY_RETRY = std::chrono::milliseconds(3500);
constexpr int EXIT_NOT_UPDATED = 1;
constexpr int EXIT_UPDATED = 0;
constexpr int EXIT_CLOSED = 0;  // the main dialog closed by its user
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

// The quoted texts of a window's controls, from its lines `control <id> <class> "<text>"`, by id.
std::vector<std::pair<std::string, std::string>> QuotedControlTexts(const std::vector<std::string>& lines) {
  constexpr char CONTROL[] = "control ";
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& line : lines) {
    if (line.rfind(CONTROL, 0) != 0) continue;
    const auto idEnd = line.find(' ', sizeof CONTROL - 1);
    const auto classEnd = idEnd == std::string::npos ? idEnd : line.find(' ', idEnd + 1);
    if (classEnd == std::string::npos) continue;
    texts.emplace_back(line.substr(sizeof CONTROL - 1, idEnd - (sizeof CONTROL - 1)), line.substr(classEnd + 1));
  }
  return texts;
}

// The quoted text of control `id`; empty when the window has no such control.
std::string QuotedControlText(const std::vector<std::string>& lines, int id) {
  for (const auto& [controlId, text] : QuotedControlTexts(lines)) {
    if (controlId == std::to_string(id)) return text;
  }
  return "";
}

bool HasControlText(const std::vector<std::string>& lines, const std::string& text) {
  const auto texts = QuotedControlTexts(lines);
  return std::any_of(texts.begin(), texts.end(), [&](const auto& control) { return control.second == Quoted(text); });
}

// Lines as the driver prints them under Wine: CR LF at their ends.
std::vector<std::string> WithoutCarriageReturns(std::vector<std::string> lines) {
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

// Captions and texts of our dialogs as their templates hold them (English unless told).
std::string DialogCaption(int dialogId, std::uint16_t language = LANG_ID_ENGLISH_US) {
  return std::string(FindDialogLayout(dialogId, language)->caption);
}

std::vector<std::string> DialogStaticTexts(int dialogId) {
  std::vector<std::string> texts;
  for (const auto& control : FindDialogLayout(dialogId, LANG_ID_ENGLISH_US)->controls) {
    if (control.kind == ControlKind::Static && !control.text.empty()) texts.emplace_back(control.text);
  }
  return texts;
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
    ::setenv("PATH", SYSTEM_PATH, 1);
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

  // A driver command left running while the test acts (a watch for a window, or a message whose answer
  // waits for a box); it prints into `output` in the row's folder.
  std::unique_ptr<WineProcess> StartDriver(const std::vector<std::string>& arguments, const std::string& output,
                                           const std::string& language = ENGLISH) {
    std::vector<std::string> command{HLX_WINDOWS_UI_DRIVER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return std::make_unique<WineProcess>(dir, command, language, "", dir / output);
  }

  // Runs one driver command to its end and returns what it printed.
  DriverResult Driver(const std::vector<std::string>& arguments, const std::string& language = ENGLISH) {
    std::vector<std::string> command{HLX_WINDOWS_UI_DRIVER};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path output = dir / ("driver-" + Step() + ".txt");
    WineProcess driver(dir, command, language, "", output);
    DriverResult result;
    result.exitCode = driver.WaitForExit();
    result.lines = WithoutCarriageReturns(ReadLines(output));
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
    const std::string command = std::string(IMPORT) + " -display " + display + " -window root '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Waits for the program's message box with `button`: caption "firmware updater" (or its Japanese form),
  // and the text `textId` (with `textLeads`, the text followed by more, such as a failure's report).
  void ExpectMessageBox(int textId, std::uint16_t language, int button = ID_OK, bool textLeads = false) {
    const std::string locale = language == LANG_ID_JAPANESE ? JAPANESE : ENGLISH;
    const auto lines = WaitForWindow(LoadText(IDS_CAPTION, language), locale, button);
    const std::string where = Joined(lines);
    EXPECT_EQ(lines.empty() ? "" : lines.front(), "window " + Quoted(LoadText(IDS_CAPTION, language))) << where;
    const std::string whole = Quoted(LoadText(textId, language));
    const std::string leading = whole.substr(0, whole.size() - 1);
    const auto texts = QuotedControlTexts(lines);
    const bool found = std::any_of(texts.begin(), texts.end(), [&](const auto& control) {
      return textLeads ? control.second.rfind(leading, 0) == 0 : control.second == whole;
    });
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

  // The Windows program writes the trace in text mode: its lines end in CR LF.
  std::vector<std::string> Trace() { return WithoutCarriageReturns(ReadLines(dir / "trace.txt")); }

  void ExpectTrace(const std::vector<std::string>& expected) {
    const auto trace = Trace();
    for (std::size_t i = 0; i < std::min(trace.size(), expected.size()); ++i) {
      ASSERT_EQ(trace[i], expected[i]) << "trace line " << i + 1;
    }
    EXPECT_EQ(trace.size(), expected.size());
  }

  void ExpectImagesReceived() {
    EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / e2e::MAIN_IMAGE));
    EXPECT_EQ(ReadFile(dir / "received" / "loader.bin"), ReadFile(dir / e2e::LOADER_IMAGE));
  }

  // The interactive mode over the simulated `drives` and the sample images, its warning answered Yes.
  std::unique_ptr<WineProcess> StartInteractive(const std::string& drives = e2e::ONE_DRIVE) {
    WriteSampleImages();
    WriteDrives(drives);
    auto program = Start(HLX_WINDOWS_SIM_PROGRAM, {}, ENGLISH, "drives.json");
    programOutput_ = dir / ("program-" + std::to_string(step_) + ".txt.err");
    ExpectMessageBox(IDS_WARNING, LANG_ID_ENGLISH_US, ID_YES);
    Answer(LANG_ID_ENGLISH_US, ID_YES);
    return program;
  }

  // What the interactive program wrote on standard error.
  std::string ProgramErrors() { return ReadFile(programOutput_); }

  // Text 109 answered; the simulation reports the restart instead of doing it, and ends as a restart
  // would end the program.
  void ExpectRestartReported(WineProcess& program) {
    ExpectMessageBox(IDS_UPDATE_COMPLETE_RESTART, LANG_ID_ENGLISH_US);
    Answer(LANG_ID_ENGLISH_US, ID_OK);
    EXPECT_EQ(program.WaitForExit(), EXIT_UPDATED) << ProgramErrors();
    EXPECT_NE(ProgramErrors().find(sim::SIM_RESTART_NOTICE), std::string::npos) << ProgramErrors();
  }

  // The main dialog closed with its button: the program ends, and no firmware was written.
  void CloseWithoutAnUpdate(WineProcess& program) {
    Press(DialogCaption(IDD_UPDATER), ID_CLOSE);
    EXPECT_EQ(program.WaitForExit(), EXIT_CLOSED) << ProgramErrors();
    for (const auto& line : Trace()) EXPECT_EQ(line.rfind("E 3b ", 0), std::string::npos) << line;
  }

  // The main dialog's lines once the selected drive's versions are shown (the identity text comes last).
  std::vector<std::string> WaitForVersions() {
    const std::string caption = DialogCaption(IDD_UPDATER);
    const DriverResult seen = Driver({"filled", caption, std::to_string(IDC_DRIVE_NAME), std::to_string(APPEAR_MS)});
    EXPECT_EQ(seen.exitCode, 0) << "no versions in \"" << caption << "\"\n" << Joined(seen.lines);
    Screenshot("versions");
    return seen.lines;
  }

  // Presses Update on the main dialog and waits for the progress window, which lives while the images
  // are written: the watch for it starts first.
  void PressUpdate() {
    const std::string progressCaption = DialogCaption(IDD_INDICATOR);
    const std::string output = "progress-" + Step() + ".txt";
    auto watch = StartDriver({"wait", progressCaption, std::to_string(APPEAR_MS)}, output);
    Press(DialogCaption(IDD_UPDATER), IDC_UPDATE);
    EXPECT_EQ(watch->WaitForExit(), 0) << "no progress window";
    const auto seen = ReadLines(dir / output);
    EXPECT_TRUE(HasLine(seen, "window " + Quoted(progressCaption))) << Joined(seen);
  }

  std::string Step() { return std::to_string(++step_); }

  fs::path dir;

 private:
  std::string name_;
  int step_ = 0;
  fs::path programOutput_;
};

TEST_F(WineRow, AutomaticUpdateShowsTheProgressWindowAndSendsTheCommandTable) {
  WriteSampleImages();
  WriteDrives(e2e::ONE_DRIVE);
  // The watch for the progress window starts first: the window lives only while the images are written.
  auto watch = StartDriver({"wait", DialogCaption(IDD_INDICATOR), std::to_string(APPEAR_MS)}, "progress.txt");
  auto program = Start(HLX_WINDOWS_SIM_PROGRAM, {AUTOMATIC}, ENGLISH, "drives.json");
  EXPECT_EQ(watch->WaitForExit(), 0);
  const auto progress = ReadLines(dir / "progress.txt");
  EXPECT_EQ(program->WaitForExit(), EXIT_UPDATED) << ReadFile(dir / "program-1.txt.err");

  const std::string seen = Joined(progress);
  EXPECT_TRUE(HasLine(progress, "window " + Quoted(DialogCaption(IDD_INDICATOR)))) << seen;
  EXPECT_NE(seen.find(Quoted("It takes about 46 seconds to update.\r\nPlease wait for a while.")), std::string::npos) << seen;
  EXPECT_NE(seen.find("control 1007 msctls_progress32"), std::string::npos) << seen;
  ExpectTrace(e2e::AutomaticRunCommands());
  ExpectImagesReceived();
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
  const std::string caption = DialogCaption(IDD_VERSION_INFO, language);
  auto shown = StartDriver({"layout", std::to_string(IDD_VERSION_INFO), std::to_string(APPEAR_MS)}, "layout.txt",
                           locale);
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

// The interactive mode, row by row through the real main dialog.

// The drive list entry, the identity and the two versions as the main dialog shows them for the one
// simulated drive (the drive's defaults) and the sample images.
void ExpectVersionsShown(const std::vector<std::string>& dialog) {
  const std::string where = Joined(dialog);
  EXPECT_EQ(dialog.empty() ? "" : dialog.front(), "window " + Quoted(DialogCaption(IDD_UPDATER))) << where;
  const std::string product(sim::DEFAULT_PRODUCT);
  // The list shows the letter and the INQUIRY text from the vendor to the date.
  const std::string entry = "E: " + std::string(sim::DEFAULT_VENDOR) + product + std::string(sim::DEFAULT_REVISION) +
                            " " + std::string(sim::DEFAULT_DATE);
  const std::string entries = "entry " + std::to_string(IDC_DRIVE_LIST) + " ";
  EXPECT_TRUE(HasLine(dialog, entries + "0 " + Quoted(entry))) << where;
  EXPECT_EQ(std::count_if(dialog.begin(), dialog.end(), [&](const std::string& line) { return line.rfind(entries, 0) == 0; }),
            1) << where;
  EXPECT_TRUE(HasLine(dialog, "selected " + std::to_string(IDC_DRIVE_LIST) + " 0")) << where;
  EXPECT_EQ(QuotedControlText(dialog, IDC_DRIVE_LIST), Quoted(entry)) << where;
  // The identity: the vendor and the first half of the product field.
  EXPECT_EQ(QuotedControlText(dialog, IDC_DRIVE_NAME),
            Quoted(std::string(sim::DEFAULT_VENDOR) + product.substr(0, product.size() / 2))) << where;
  EXPECT_EQ(QuotedControlText(dialog, IDC_CURRENT_VERSION), Quoted(std::string(sim::DEFAULT_REVISION))) << where;
  EXPECT_EQ(QuotedControlText(dialog, IDC_NEW_VERSION), Quoted(tools::SampleImageFields{}.version)) << where;
}

// A drive without a disc at E: examined by the disc check before the versions are shown: the first pair
// of reads only wakes the drive, the next read says there is no disc.
std::vector<std::string> DiscCheckTrace() {
  return {e2e::Line("51 00 00 00 00 00 00 00 22 00 00 00", "in", 34, "fail", "02-3a-00"),
          e2e::Line("52 00 00 00 00 00 00 00 64 00 00 00", "in", 100, "fail", "02-3a-00"),
          e2e::Line("51 00 00 00 00 00 00 00 22 00 00 00", "in", 34, "fail", "02-3a-00")};
}

// The commands of a whole interactive update: those of the automatic run (discovery, the identity, the
// update, the rescan) with the disc check and any failed attempt between the identity and the update.
std::vector<std::string> InteractiveUpdateTrace(const std::vector<std::string>& failedAttempt = {}) {
  constexpr std::ptrdiff_t BEFORE_THE_UPDATE = 3;  // discovery's two reads and the identity's INQUIRY
  auto expected = e2e::AutomaticRunCommands();
  std::vector<std::string> between = DiscCheckTrace();
  between.insert(between.end(), failedAttempt.begin(), failedAttempt.end());
  expected.insert(expected.begin() + BEFORE_THE_UPDATE, between.begin(), between.end());
  return expected;
}

TEST_F(WineRow, InteractiveUpdateFromTheWarningToTheRestartText) {
  auto program = StartInteractive();
  ExpectVersionsShown(WaitForVersions());
  PressUpdate();
  ExpectRestartReported(*program);
  ExpectTrace(InteractiveUpdateTrace());
  ExpectImagesReceived();
}

TEST_F(WineRow, TheSystemMenuOpensTheVersionInformationAndOkEndsIt) {
  auto program = StartInteractive();
  WaitForVersions();
  const std::string main = DialogCaption(IDD_UPDATER);
  const std::string caption = DialogCaption(IDD_VERSION_INFO);
  // The system menu's command as choosing its item sends it; posted, because the dialog it opens is modal.
  const DriverResult chosen = Driver({"post", main, std::to_string(IDC_DRIVE_LIST), std::to_string(win::WM_SYSCOMMAND),
                                      std::to_string(IDM_ABOUTBOX)});
  EXPECT_TRUE(HasLine(chosen.lines, "posted")) << Joined(chosen.lines);
  const auto shown = WaitForWindow(caption, ENGLISH, ID_OK);
  EXPECT_EQ(shown.empty() ? "" : shown.front(), "window " + Quoted(caption)) << Joined(shown);
  for (const auto& text : DialogStaticTexts(IDD_VERSION_INFO)) EXPECT_TRUE(HasControlText(shown, text)) << text << "\n" << Joined(shown);
  Press(caption, ID_OK);
  EXPECT_EQ(Driver({"gone", caption, std::to_string(GONE_MS)}).exitCode, 0);
  // The main dialog is still there.
  CloseWithoutAnUpdate(*program);
}

TEST_F(WineRow, AFailedUpdateIsReportedAndTheNextPressSucceeds) {
  constexpr unsigned MAIN_BUFFER = 0xF0;
  constexpr unsigned BLOCK = 256;
  constexpr unsigned FAILING_OFFSET = 99 * BLOCK;  // the 100th block of the main image
  // The 100th block of the main image fails once: the first update stops there, the second is whole.
  auto program = StartInteractive(
      e2e::WithKeys(e2e::ONE_DRIVE, R"("faults": [{"op": "3b", "buffer": "f0", "nth": 100, "sense": "03-0c-00"}])"));
  ExpectVersionsShown(WaitForVersions());
  PressUpdate();
  // The update's own box with the failed command, then the dialog's word that the update failed.
  ExpectMessageBox(IDS_COMMAND_ERROR, LANG_ID_ENGLISH_US, ID_OK, true);
  Answer(LANG_ID_ENGLISH_US, ID_OK);
  ExpectMessageBox(IDS_UPDATE_FAILED, LANG_ID_ENGLISH_US);
  Answer(LANG_ID_ENGLISH_US, ID_OK);
  ExpectVersionsShown(WaitForVersions());
  PressUpdate();
  ExpectRestartReported(*program);
  // The failed attempt: the update's commands up to the failing block.
  const auto update = e2e::UpdateCommands();
  const auto failing = std::find(update.begin(), update.end(), e2e::WriteBuffer(MAIN_BUFFER, FAILING_OFFSET, BLOCK));
  std::vector<std::string> failed(update.begin(), failing);
  failed.push_back(e2e::Line("3b 05 f0 " + e2e::Hex24(FAILING_OFFSET) + " " + e2e::Hex24(BLOCK) + " 00 00 00", "out",
                             BLOCK, "fail", "03-0c-00"));
  ExpectTrace(InteractiveUpdateTrace(failed));
  ExpectImagesReceived();
}

// A drive that leaves the system at its restart after the main image and comes back as a new device: the
// volume the update used only fails from then on (device not connected). The program closes it and opens
// the letter again while it polls; the drive that came back answers, and the update ends as updated. The
// requests on the dead volume never reached a drive, so the trace is that of any whole update: the letter
// refuses four opens, so the dead poll request and the four after it fill whole cycles (TEST UNIT READY
// and INQUIRY), and the first request that reaches the drive is a cycle's TEST UNIT READY.
TEST_F(WineRow, TheVolumeOfADriveThatLeftAtItsRestartIsOpenedAgainByItsLetter) {
  auto program = StartInteractive(e2e::WithKeys(e2e::ONE_DRIVE, R"("leaves_at_restart": 4)"));
  ExpectVersionsShown(WaitForVersions());
  PressUpdate();
  ExpectRestartReported(*program);
  ExpectTrace(InteractiveUpdateTrace());
  ExpectImagesReceived();
}

TEST_F(WineRow, TheShutdownQueryIsRefusedBeforeTheUpdate) {
  auto program = StartInteractive();
  WaitForVersions();
  const std::string main = DialogCaption(IDD_UPDATER);
  // The answer comes once the dialog's box is answered: the query waits in the background meanwhile.
  auto query = StartDriver({"send", main, std::to_string(IDC_DRIVE_LIST), std::to_string(win::WM_QUERYENDSESSION), "0",
                            std::to_string(APPEAR_MS)},
                           "query.txt");
  ExpectMessageBox(IDS_EXIT_WINDOWS_LATER, LANG_ID_ENGLISH_US);
  Answer(LANG_ID_ENGLISH_US, ID_OK);
  EXPECT_EQ(query->WaitForExit(), 0);
  EXPECT_TRUE(HasLine(ReadLines(dir / "query.txt"), "sent 0")) << ReadFile(dir / "query.txt");
  // The dialog stays, refusing, and closes as before.
  CloseWithoutAnUpdate(*program);
}

}  // namespace
}  // namespace hlx::wine
