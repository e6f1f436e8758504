// The command line of the Linux program: exactly /au (/AU), -h, --help, /?, --version are accepted. Any
// other form is refused with one line that names it and says "Try --help", exit code 2, and nothing
// started: no drive touched, no screen saver switched, no other line.

#include <map>
#include <sstream>

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr int EXIT_REFUSED = 2;

class CommandLineTest : public ProgramTest {
 protected:
  void SetUp() override {
    WriteSampleImages();
    // The screen saver starts active: a run that started would switch it and say so.
    WriteDrives(ONE_DRIVE, R"("screen_saver": true, )");
  }
  int RunWith(const std::string& arguments, const std::string& environment = "") {
    return Run(environment + " HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) + " " + arguments +
               " </dev/null >stdout.txt 2>stderr.txt");
  }
  bool NothingStarted() { return ReadLines(dir / "trace.txt").empty() && !fs::exists(dir / "received"); }
};

struct RefusedCase {
  const char* arguments;
  const char* named;  // the argument that the line names
};

TEST_F(CommandLineTest, EveryOtherFormIsRefusedByNameWithExitCodeTwoAndNothingStarted) {
  const RefusedCase cases[] = {
      {"-au", "\"-au\""},     {"au", "\"au\""},          {"--au", "\"--au\""},
      {"-V", "\"-V\""},       {"/auto", "\"/auto\""},    {"/Au", "\"/Au\""},
      {"/au extra", "\"extra\""}, {"extra /au", "\"extra\""}, {"/au /AU", "\"/AU\" is given twice"},
      {"--help --help", "\"--help\" is given twice"}, {"'/au '", "\"/au \""}, {"''", "\"\""},
  };
  for (const RefusedCase& test : cases) {
    EXPECT_EQ(RunWith(test.arguments), EXIT_REFUSED) << test.arguments;
    const std::vector<std::string> lines = ReadLines(dir / "stderr.txt");
    ASSERT_EQ(lines.size(), 1u) << test.arguments << ": " << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(lines[0].rfind("uphlxqv40ze_gui: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(test.named), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::string(" Try --help").size()), " Try --help") << lines[0];
    EXPECT_TRUE(ReadFile(dir / "stdout.txt").empty()) << test.arguments;
    EXPECT_TRUE(NothingStarted()) << test.arguments;
  }
}

TEST_F(CommandLineTest, TheRefusalIsInTheUsersLanguage) {
  EXPECT_EQ(RunWith("-au", "LANG=ja_JP.UTF-8"), EXIT_REFUSED);
  const std::string line = ReadFile(dir / "stderr.txt");
  EXPECT_NE(line.find("\"-au\" はこのプログラムの引数ではありません。"), std::string::npos) << line;
  EXPECT_NE(line.find("--help"), std::string::npos) << line;
  EXPECT_TRUE(NothingStarted());
}

struct AnsweredCase {
  const char* arguments;
  const char* says;  // on standard output
};

TEST_F(CommandLineTest, InformationFormsAnswerOnStandardOutputAndStartNothing) {
  const AnsweredCase cases[] = {
      {"-h", "Usage: uphlxqv40ze_gui"},          {"--help", "Usage: uphlxqv40ze_gui"},
      {"'/?'", "Usage: uphlxqv40ze_gui"},        {"/au --help", "Usage: uphlxqv40ze_gui"},
      {"--version", "uphlxqv40ze_gui version 1.00"},
  };
  for (const AnsweredCase& test : cases) {
    EXPECT_EQ(RunWith(test.arguments), 0) << test.arguments;
    EXPECT_NE(ReadFile(dir / "stdout.txt").find(test.says), std::string::npos) << test.arguments;
    EXPECT_TRUE(ReadFile(dir / "stderr.txt").empty()) << test.arguments << ": " << ReadFile(dir / "stderr.txt");
    EXPECT_TRUE(NothingStarted()) << test.arguments;
  }
  // The usage lists every accepted form and the refusal's exit code.
  EXPECT_EQ(RunWith("--help"), 0);
  const std::string usage = ReadFile(dir / "stdout.txt");
  for (const char* text : {"/au, /AU", "-h, --help, /?", "--version", "HLX_DEVICE_<letter>", "HLX_SIM_DRIVES",
                           "HLX_LOGIND_BUS", "CAP_SYS_RAWIO", "2 when the command line is"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}

TEST_F(CommandLineTest, BothSpellingsOfTheSwitchUpdateInAutomaticMode) {
  for (const char* spelling : {"/au", "/AU"}) {
    fs::remove_all(dir / "received");
    fs::remove(dir / "trace.txt");
    EXPECT_EQ(RunWith(spelling), 0) << spelling << ": " << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(ReadLines(dir / "trace.txt"), AutomaticRunCommands()) << spelling;
    EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE)) << spelling;
  }
}

TEST_F(CommandLineTest, WithoutArgumentsTheInteractiveModeTakesTheSafeAnswerWithoutATerminal) {
  EXPECT_EQ(RunWith(""), 0) << ReadFile(dir / "stderr.txt");
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("Execute?"), std::string::npos) << ReadFile(dir / "stderr.txt");
  for (const std::string& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.find(" 3b "), std::string::npos) << line;
}

// What each mode does at its end, as a document says it: the entries under "At the end of each mode:",
// each with its words joined by single blanks. The block may be indented as a whole (the README's is).
std::map<std::string, std::string> ModeEnds(const std::string& document) {
  constexpr char HEADING[] = "At the end of each mode:";
  std::map<std::string, std::string> entries;
  std::istringstream lines(document);
  std::string line;
  std::size_t base = std::string::npos;
  while (std::getline(lines, line)) {
    if (line.find(HEADING) == std::string::npos) continue;
    base = line.find_first_not_of(' ');
    break;
  }
  std::string current;
  while (base != std::string::npos && std::getline(lines, line)) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || indent <= base) break;
    std::istringstream words(line);
    std::string word;
    if (indent == base + 2) {
      words >> current;  // "interactive:" or "/au:"
      entries[current];
    }
    while (words >> word) entries[current] += (entries[current].empty() ? "" : " ") + word;
  }
  return entries;
}

TEST_F(CommandLineTest, HelpAndTheReadmeSayTheSameOfWhatEachModeDoesAtItsEnd) {
  ASSERT_EQ(RunWith("--help"), 0);
  const auto help = ModeEnds(ReadFile(dir / "stdout.txt"));
  const auto readme = ModeEnds(ReadFile(fs::path(__FILE__).parent_path().parent_path() / "README.md"));
  ASSERT_EQ(help.size(), 2u) << "interactive and /au";
  EXPECT_EQ(readme, help);
  // And what they agree on is what the modes do.
  const std::string interactive = help.count("interactive:") ? help.at("interactive:") : "";
  for (const char* fact : {"\"Firmware update completes. restart PC.\" (text 109)", "asks systemd-logind to restart",
                           "authorisation"})
    EXPECT_NE(interactive.find(fact), std::string::npos) << fact << " in: " << interactive;
  const std::string automatic = help.count("/au:") ? help.at("/au:") : "";
  for (const char* fact : {"never restarts the computer", "exit code 0 after a successful update and 1 otherwise"})
    EXPECT_NE(automatic.find(fact), std::string::npos) << fact << " in: " << automatic;
}

TEST_F(CommandLineTest, TheReadmesKeyTableListsEveryKeyThatTheScreenShows) {
  const std::string readme = ReadFile(fs::path(__FILE__).parent_path().parent_path() / "README.md");
  // The keys in the buttons of boxes ([ y: Yes ], [ o: OK ], ...) and of the main dialog ([ u: update ]).
  for (const char* row : {"| `y` / `n` |", "| `o` / `c` |", "| `u` |", "| `q` |", "| `v`, F1, Alt-Space |", "| Enter |"})
    EXPECT_NE(readme.find(row), std::string::npos) << row;
}

}  // namespace
}  // namespace hlx::e2e
