// The built program against simulated drives: the automatic mode from its command line to its exit code,
// with the commands it sent (the trace file) and the images the drive received.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char MAIN_IMAGE[] = "S1007611.103";
constexpr char LOADER_IMAGE[] = "S1007610.103";
constexpr int MAIN_BLOCKS = 7955;
constexpr int BUSY_POLLS = 3;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One trace line for drive E, built from its parts.
std::string Line(const std::string& cdb, const char* direction, unsigned length, const char* outcome = "ok",
                 const char* sense = "00-00-00") {
  return "E " + cdb + " " + direction + " " + std::to_string(length) + " " + outcome + " " + sense;
}

std::string Hex24(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x %02x %02x", (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return text;
}

std::string WriteBuffer(unsigned bufferId, unsigned offset, unsigned length) {
  char id[4];
  std::snprintf(id, sizeof id, "%02x", bufferId);
  return Line("3b 05 " + std::string(id) + " " + Hex24(offset) + " " + Hex24(length) + " 00 00 00", "out", length);
}

const std::string READ_DRIVE_INFO = Line("3c 02 f1 00 00 00 00 00 30 00 00 00", "in", 48);
const std::string INQUIRY_FULL = Line("12 00 00 00 fe 00 00 00 00 00 00 00", "in", 254);
const std::string TEST_UNIT_READY_OFFLINE =
    Line("00 00 00 00 00 00 00 00 00 00 00 00", "out", 0, "fail", "02-04-12");
const std::string EJECT = Line("1b 00 00 00 02 00 00 00 00 00 00 00", "out", 0);

// The update's commands from the header check to the last state read, for a drive without a disc that
// stays "not ready, offline" for BUSY_POLLS polls after the main image.
std::vector<std::string> UpdateCommands() {
  // Without a disc TEST UNIT READY fails with "no medium"; the update does not judge it.
  const std::string noDisc = Line("00 00 00 00 00 00 00 00 00 00 00 00", "out", 0, "fail", "02-3a-00");
  std::vector<std::string> lines{READ_DRIVE_INFO, noDisc, noDisc, EJECT, READ_DRIVE_INFO, WriteBuffer(0xFF, 0, 256)};
  lines.push_back(WriteBuffer(0xFE, 0, 32768));
  lines.push_back(WriteBuffer(0xFE, 32768, 32768));
  lines.push_back(WriteBuffer(0xFE, 65536, 4608));
  lines.push_back(READ_DRIVE_INFO);
  lines.push_back(WriteBuffer(0xFF, 0, 256));
  for (int block = 0; block < MAIN_BLOCKS; ++block) lines.push_back(WriteBuffer(0xF0, static_cast<unsigned>(block) * 256, 256));
  lines.push_back(WriteBuffer(0xFF, 0, 256));
  for (int poll = 0; poll < BUSY_POLLS; ++poll) lines.push_back(TEST_UNIT_READY_OFFLINE);
  // Back again, the drive still has no disc: TEST UNIT READY says so, and the INQUIRY of that cycle answers.
  lines.push_back(Line("00 00 00 00 00 00 00 00 00 00 00 00", "out", 0, "fail", "02-3a-00"));
  lines.push_back(Line("12 00 00 00 30 00 00 00 00 00 00 00", "in", 48));
  lines.push_back(READ_DRIVE_INFO);
  return lines;
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    dir = fs::temp_directory_path() /
          ("hlx-e2e-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~ProgramTest() override { fs::remove_all(dir); }

  int Run(const std::string& command) {
    const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void WriteSampleImages(const std::string& options = "") {
    ASSERT_EQ(Run(std::string(HLX_SAMPLE_IMAGES_PATH) + " . " + options), 0);
  }
  void WriteDrives(const std::string& drives) {
    std::ofstream(dir / "drives.json") << R"({"platform": 2, "trace": "trace.txt", "drives": [)" << drives << "]}";
  }
  int RunAutomaticMode() {
    return Run("HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) + " /au </dev/null 2>stderr.txt");
  }

  fs::path dir;
};

constexpr char ONE_DRIVE[] =
    R"({"letter": "E", "revision": "1.00", "date": "09/12/01", "medium": false, "busy_polls": 3, "received": "received"})";

TEST_F(ProgramTest, UpdatesTheOneDriveThatNeedsIt) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  ASSERT_EQ(RunAutomaticMode(), 0) << ReadFile(dir / "stderr.txt");

  std::vector<std::string> expected{READ_DRIVE_INFO, INQUIRY_FULL, INQUIRY_FULL};  // discovery, then the decision
  const auto update = UpdateCommands();
  expected.insert(expected.end(), update.begin(), update.end());
  expected.push_back(READ_DRIVE_INFO);  // the rescan after the update
  expected.push_back(INQUIRY_FULL);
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
