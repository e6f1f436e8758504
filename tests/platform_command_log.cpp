// The command log for support cases: one line per request as it completes, with the drive's answer or
// the system's refusal, appended to the file and written out at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/command_log.h"
#include "platform/fake/recording_volumes.h"

namespace hlx::platform {
namespace {

constexpr std::uint8_t CHECK_CONDITION = 0x02;
constexpr std::uint32_t MAIN_BLOCK_LENGTH = 256;

PassThroughRequestBlock WriteBufferBlock() {
  PassThroughRequestBlock block{};
  block.Sptd.DataIn = SCSI_IOCTL_DATA_OUT;
  block.Sptd.DataTransferLength = MAIN_BLOCK_LENGTH;
  const std::uint8_t cdb[] = {0x3b, 0x05, 0xf0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  std::copy(std::begin(cdb), std::end(cdb), block.Sptd.Cdb);
  return block;
}

// Fixed sense data as a drive sends it: key at byte 2, ASC and ASCQ at 12 and 13.
std::vector<std::uint8_t> Sense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

TEST(CommandLogLine, NamesTimeTargetCommandAnswerAndDuration) {
  PassThroughRequestBlock block = WriteBufferBlock();
  block.Sptd.ScsiStatus = CHECK_CONDITION;
  const auto sense = Sense(0x03, 0x0c, 0x00);
  std::copy(sense.begin(), sense.end(), block.SenseBuffer);
  const auto when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + std::chrono::hours{7} +
                    std::chrono::minutes{25} + std::chrono::seconds{1} + std::chrono::microseconds{123456};
  EXPECT_EQ(FormatLoggedCommand({when, 'E', &block, PASSTHROUGH_OK, std::chrono::microseconds{1234}}),
            "2026-12-13T07:25:01.123456Z E 3b 05 f0 00 01 00 00 01 00 00 00 00 out 256 status=02 sense=03-0c-00 "
            "error=0 duration_us=1234");
}

class CommandLogTest : public ::testing::Test {
 protected:
  CommandLogTest() : path(std::filesystem::temp_directory_path() / ("hlx-command-log-" + std::to_string(::getpid()))) {
    std::filesystem::remove(path);
  }
  ~CommandLogTest() override { std::filesystem::remove(path); }

  std::vector<std::string> Lines() const {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path path;
  fake::RecordingVolumes drive;
};

struct AnswerCase {
  const char* name;
  std::uint8_t status;
  std::vector<std::uint8_t> sense;
  std::uint32_t error;    // the system's refusal, or PASSTHROUGH_OK
  const char* expected;   // the line's end, after the transfer length
};

// Every request lands in the file as it completes, with its own answer; the inner seam's answer is passed
// on unchanged.
TEST_F(CommandLogTest, AppendsEachRequestWithItsAnswerAsItCompletes) {
  const std::vector<AnswerCase> cases{
      {"good", 0, {}, PASSTHROUGH_OK, "status=00 sense=00-00-00 error=0"},
      {"check condition", CHECK_CONDITION, Sense(0x03, 0x0c, 0x00), PASSTHROUGH_OK, "status=02 sense=03-0c-00 error=0"},
      {"refused by the system", 0, {}, PASSTHROUGH_ERROR_IO_DEVICE, "status=00 sense=00-00-00 error=1117"},
  };
  std::ofstream(path) << "kept\n";
  std::string failure;
  const auto log = CommandLog::Open(path.string(), drive, failure);
  ASSERT_NE(log, nullptr) << failure;
  const VolumeRef volume = log->Open('F');
  for (const AnswerCase& answer : cases) {
    if (answer.error != PASSTHROUGH_OK) drive.QueueErrors({answer.error});
    drive.AnswerWith(answer.status, answer.sense);
    PassThroughRequestBlock block = WriteBufferBlock();
    EXPECT_EQ(log->Execute(volume, block), answer.error) << answer.name;
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z F 3b 05 f0 00 01 00 00 01 00 00 00 00 out 256 )" +
                           std::string(answer.expected) + R"( duration_us=\d+)");
    EXPECT_TRUE(std::regex_match(lines.back(), shape)) << answer.name << ": " << lines.back();
  }
  EXPECT_EQ(Lines().size(), 1 + cases.size());
  EXPECT_EQ(Lines().front(), "kept") << "the log appends";
  EXPECT_EQ(drive.Calls().size(), cases.size());
}

TEST_F(CommandLogTest, AFileThatCannotBeOpenedIsRefusedWithTheReason) {
  std::string failure;
  EXPECT_EQ(CommandLog::Open((path / "missing" / "log.txt").string(), drive, failure), nullptr);
  EXPECT_EQ(failure, "No such file or directory");
}

}  // namespace
}  // namespace hlx::platform
