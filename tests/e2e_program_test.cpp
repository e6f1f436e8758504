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
