// The command log for support cases (--log FILE): the built program over simulated drives writes one line
// per command it sent, with the drive's answer and the time it took, beside the simulation's own trace.

#include <regex>
#include <sstream>

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr char LOG_FILE[] = "commands.log";
constexpr char FAILING_MAIN_BLOCK[] = R"("faults": [{"op": "3b", "buffer": "f0", "nth": 100, "sense": "03-0c-00"}])";
constexpr int EXIT_UPDATED = 0;
constexpr int EXIT_NOT_UPDATED = 1;

// A log line: time, target, the 12 command bytes, direction, length, status, sense, error, duration.
const std::regex LOG_LINE(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) ([A-Z]((?: [0-9a-f]{2}){12}) (in|out) (\d+)) )"
                          R"(status=([0-9a-f]{2}) sense=(\d\d-[0-9a-f]{2}-[0-9a-f]{2}) error=(\d+) duration_us=(\d+))");

// What the trace and the log both say of a command: target, command bytes, direction and length.
std::string CommandOfTraceLine(const std::string& line) {
  std::istringstream fields(line);
  std::string word;
  std::string command;
  for (int field = 0; field < 15 && fields >> word; ++field) command += (field == 0 ? "" : " ") + word;
  return command;
}

class CommandLogTest : public ProgramTest {
 protected:
  void SetUp() override { WriteSampleImages(); }
  int RunAutomaticModeWithLog() {
    ProgramProcess::Launch launch = AutomaticMode();
    launch.arguments.insert(launch.arguments.end(), {"--log", LOG_FILE});
    ProgramProcess program(dir, launch);
    const int status = program.Wait(PROGRAM_RUN_LIMIT);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(CommandLogTest, AWholeUpdateLogsEveryCommandOnceWithItsDuration) {
  WriteDrives(ONE_DRIVE);
  ASSERT_EQ(RunAutomaticModeWithLog(), EXIT_UPDATED) << ReadFile(dir / "stderr.txt");
  const std::vector<std::string> trace = ReadLines(dir / "trace.txt");
  const std::vector<std::string> log = ReadLines(dir / LOG_FILE);
  ASSERT_EQ(log.size(), trace.size());
  for (std::size_t index = 0; index < log.size(); ++index) {
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(log[index], fields, LOG_LINE)) << log[index];
    EXPECT_EQ(fields[2].str(), CommandOfTraceLine(trace[index])) << "command " << index;
  }
}

TEST_F(CommandLogTest, AFailingUpdateLogsTheFailingCommandWithItsSenseLast) {
  WriteDrives(WithKeys(ONE_DRIVE, FAILING_MAIN_BLOCK));
  ASSERT_EQ(RunAutomaticModeWithLog(), EXIT_NOT_UPDATED) << ReadFile(dir / "stderr.txt");
  std::vector<std::string> writes;
  for (const std::string& line : ReadLines(dir / LOG_FILE)) {
    if (line.find(" E 3b 05 f0 ") != std::string::npos) writes.push_back(line);
  }
  ASSERT_EQ(writes.size(), 100u);
  std::smatch fields;
  ASSERT_TRUE(std::regex_match(writes.back(), fields, LOG_LINE)) << writes.back();
  EXPECT_EQ(fields[2].str(), CommandOfTraceLine(WriteBuffer(0xF0, 99 * 256, 256)));
  EXPECT_EQ(fields[6].str(), "02");
  EXPECT_EQ(fields[7].str(), "03-0c-00");
}

TEST_F(CommandLogTest, ALogThatCannotBeOpenedStopsTheRunBeforeAnyCommand) {
  WriteDrives(ONE_DRIVE);
  ProgramProcess::Launch launch = AutomaticMode();
  launch.arguments.insert(launch.arguments.end(), {"--log", "missing/commands.log"});
  ProgramProcess program(dir, launch);
  const int status = program.Wait(PROGRAM_RUN_LIMIT);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EXIT_NOT_UPDATED);
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("missing/commands.log"), std::string::npos) << ReadFile(dir / "stderr.txt");
  EXPECT_TRUE(ReadLines(dir / "trace.txt").empty()) << "no command was sent";
}

}  // namespace
}  // namespace hlx::e2e
