// The program without a terminal (a service, a pipe, a log file): every line its window host writes names
// the program, nothing rewrites a line (no carriage return, no escape sequence), and the progress window
// is a few lines, not one per tick.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr char PROGRAM_PREFIX[] = "uphlxqv40ze_gui: ";
// 46 announced seconds at one line every five seconds at most, the first and the last one.
constexpr std::size_t MOST_PROGRESS_LINES = 46 / 5 + 2;

bool IsProgressLine(const std::string& line) {
  return line.find(" second") != std::string::npos || line.find("please wait a second.") != std::string::npos;
}

using LogOutputTest = ProgramTest;

TEST_F(LogOutputTest, AWholeUpdateWritesPrefixedLinesWithoutEscapesAndFewProgressLines) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  ASSERT_EQ(RunAutomaticMode(), 0) << ReadFile(dir / "stderr.txt");
  const std::string log = ReadFile(dir / "stderr.txt");
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  std::size_t progressLines = 0;
  for (const std::string& line : ReadLines(dir / "stderr.txt")) {
    if (line.rfind("simulation: ", 0) == 0) continue;  // the simulated drive's own report
    EXPECT_EQ(line.rfind(PROGRAM_PREFIX, 0), 0u) << line;
    if (IsProgressLine(line)) ++progressLines;
  }
  EXPECT_GE(progressLines, 1u) << log;
  EXPECT_LE(progressLines, MOST_PROGRESS_LINES) << log;
}

TEST_F(LogOutputTest, ABoxIsOneLineWithTheProgramNameCaptionAndText) {
  WriteSampleImages("--version 0.99");
  WriteDrives(ONE_DRIVE);
  EXPECT_EQ(RunAutomaticMode(), 1);
  const std::vector<std::string> lines = ReadLines(dir / "stderr.txt");
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(PROGRAM_PREFIX) + "firmware updater: It is unnecessary to update."),
            lines.end())
      << ReadFile(dir / "stderr.txt");
}

// The simulated system speaks the user's language unless the drive file names one.
TEST_F(LogOutputTest, TheSimulationFollowsTheLocaleUnlessTheDriveFileNamesALanguage) {
  const std::string japaneseCaption = "\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xbc\xe3\x83\xa0\xe3\x82\xa6\xe3\x82\xa7"
                                      "\xe3\x82\xa2 \xe3\x82\xa2\xe3\x83\x83\xe3\x83\x97\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf";
  WriteSampleImages("--version 0.99");
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named english" : "no language named");
    WriteDrives(ONE_DRIVE, named ? R"("language": "english", )" : "");
    EXPECT_EQ(Run("LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) +
                  " /au </dev/null 2>stderr.txt"),
              1);
    const std::string log = ReadFile(dir / "stderr.txt");
    EXPECT_EQ(log.find(std::string(PROGRAM_PREFIX) + japaneseCaption + ": ") != std::string::npos, !named) << log;
  }
}

}  // namespace
}  // namespace hlx::e2e
