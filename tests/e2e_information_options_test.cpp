// --help and --version answer on standard output with exit code 0 and start nothing; an unknown option
// gets the usage on standard error and exit code 1, and no drive is ever touched.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

struct OptionCase {
  const char* option;
  int exitCode;
  const char* stream;  // where the answer goes
  std::vector<const char*> says;
};

using InformationOptionTest = ProgramTest;

TEST_F(InformationOptionTest, InformationOptionsAnswerAndStartNothing) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  const std::vector<OptionCase> cases{
      {"--help", 0, "stdout.txt", {"Usage: uphlxqv40ze_gui", "/au", "HLX_DEVICE_<letter>", "HLX_SIM_DRIVES", "HLX_LOGIND_BUS", "CAP_SYS_RAWIO", "Exit codes: 0"}},
      {"--version", 0, "stdout.txt", {"uphlxqv40ze_gui version 1.00"}},
      {"/au --help", 0, "stdout.txt", {"Usage: uphlxqv40ze_gui"}},
      {"--au", 1, "stderr.txt", {"unknown option --au", "Usage: uphlxqv40ze_gui"}},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(Run("HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) + " " + c.option +
                  " </dev/null >stdout.txt 2>stderr.txt"),
              c.exitCode)
        << c.option;
    const std::string answer = ReadFile(dir / c.stream);
    for (const char* text : c.says) EXPECT_NE(answer.find(text), std::string::npos) << c.option << ": " << answer;
    EXPECT_TRUE(ReadLines(dir / "trace.txt").empty()) << c.option;
  }
}

}  // namespace
}  // namespace hlx::e2e
