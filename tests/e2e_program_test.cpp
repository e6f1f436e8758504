// The built program against simulated drives: the automatic mode from its command line to its exit code,
// with the commands it sent (the trace file) and the images the drive received.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

TEST_F(ProgramTest, UpdatesTheOneDriveThatNeedsIt) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  ASSERT_EQ(RunAutomaticMode(), 0) << ReadFile(dir / "stderr.txt");

  const std::vector<std::string> expected = AutomaticRunCommands();
  const auto trace = ReadLines(dir / "trace.txt");
  for (std::size_t i = 0; i < std::min(trace.size(), expected.size()); ++i)
    ASSERT_EQ(trace[i], expected[i]) << "trace line " << i + 1;
  EXPECT_EQ(trace.size(), expected.size());

  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE));
  EXPECT_EQ(ReadFile(dir / "received" / "loader.bin"), ReadFile(dir / LOADER_IMAGE));
}

// Back after its restart the drive reports another firmware than the one written (it received the image
// but kept its old firmware, or runs a third version): the run ends with 1 and names both versions, in the
// system's language, and the identity read that showed it is the last command the drive got.
struct NotTakenCase {
  const char* name;
  const char* afterRestart;  // the drive file's value
  const char* settings;      // further top-level keys of the drive file
  std::string says;          // the line that names the versions (a box is one line on standard error)
  std::string failed;        // the first line of the failure text
};
void PrintTo(const NotTakenCase& test, std::ostream* out) { *out << test.name; }

class NotTakenTest : public ProgramTest, public ::testing::WithParamInterface<NotTakenCase> {};

TEST_P(NotTakenTest, EndsWithOneNamesBothVersionsAndSendsNothingAfterTheIdentityRead) {
  const NotTakenCase& test = GetParam();
  WriteSampleImages();
  WriteDrives(WithKeys(ONE_DRIVE, std::string(R"("after_restart": )") + test.afterRestart), test.settings);
  EXPECT_EQ(RunAutomaticMode(), 1);

  const std::string errors = ReadFile(dir / "stderr.txt");
  EXPECT_NE(errors.find(test.says), std::string::npos) << errors;
  const std::size_t failed = errors.find(test.failed);
  ASSERT_NE(failed, std::string::npos) << errors;
  EXPECT_LT(errors.find(test.says), failed) << "the versions first, then the failure" << errors;
  // The whole run of a success, without the rescan that follows one.
  std::vector<std::string> expected = AutomaticRunCommands();
  expected.resize(expected.size() - 2);
  EXPECT_EQ(ReadLines(dir / "trace.txt"), expected);
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE)) << "the drive received the image";
}

INSTANTIATE_TEST_SUITE_P(
    ComesBackWith, NotTakenTest,
    ::testing::Values(
        NotTakenCase{"ItsOldVersion", R"("old")", "",
                     "firmware updater: The drive did not take the new firmware. The drive reports version 1.00 "
                     "09/12/01; the version written is 1.03 10/01/29.\n",
                     "Updater failed."},
        NotTakenCase{"AThirdVersionInJapanese", R"({"revision": "1.05", "date": "10/03/01"})", R"("language": "japanese", )",
                     "ファームウェア アップデータ: ドライブのファームウェアが更新されていません。 ドライブのバージョン: "
                     "1.05 10/03/01 書き込んだバージョン: 1.03 10/01/29\n",
                     "アップデートに失敗しました。"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramTest, ImageThatIsNotNewerEndsWithOneAndSaysSo) {
  WriteSampleImages("--version 0.99");
  WriteDrives(ONE_DRIVE);
  EXPECT_EQ(RunAutomaticMode(), 1);
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("It is unnecessary to update."), std::string::npos)
      << ReadFile(dir / "stderr.txt");
  EXPECT_FALSE(fs::exists(dir / "received" / "main.bin"));
}

TEST_F(ProgramTest, TwoDrivesEndWithOneAndNothingIsUpdated) {
  WriteSampleImages();
  WriteDrives(std::string(ONE_DRIVE) + R"(, {"letter": "F", "received": "received-f"})");
  EXPECT_EQ(RunAutomaticMode(), 1);
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("Targets are more than one drive."), std::string::npos)
      << ReadFile(dir / "stderr.txt");
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.find(" 3b "), std::string::npos) << line;
}

TEST_F(ProgramTest, WithoutTheSwitchTheProgramShowsItsWarningAndTouchesNoDrive) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  EXPECT_EQ(Run("HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) + " </dev/null 2>stderr.txt"), 0);
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("firmware updater: The use in an improper way may cause the serious obstacle"),
            std::string::npos)
      << ReadFile(dir / "stderr.txt");
  EXPECT_TRUE(ReadLines(dir / "trace.txt").empty());
}

TEST_F(ProgramTest, OnATerminalABoxShowsItsCaptionAndTextAndWaitsForTheAnswer) {
  WriteDrives(ONE_DRIVE);
  // script(1) gives the program a terminal; the answer "n" is typed into it.
  EXPECT_EQ(Run("printf 'n\\n' | script -qec 'HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) +
                "' /dev/null > terminal.txt 2>&1"),
            0);
  const std::string screen = ReadFile(dir / "terminal.txt");
  EXPECT_NE(screen.find("== firmware updater =="), std::string::npos) << screen;
  EXPECT_NE(screen.find("for a system.\r\nPlease execute according to the following notes."), std::string::npos) << screen;
  EXPECT_NE(screen.find("[y]es / [n]o: "), std::string::npos) << screen;
}

TEST_F(ProgramTest, BrokenDriveFileIsReportedAndNothingRuns) {
  std::ofstream(dir / "drives.json") << "{ not json";
  EXPECT_EQ(RunAutomaticMode(), 1);
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("HLX_SIM_DRIVES"), std::string::npos);
}

}  // namespace
}  // namespace hlx::e2e
