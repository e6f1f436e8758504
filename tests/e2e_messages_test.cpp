// What the program says names what it is about: the node that HLX_DEVICE_<letter> names and why it does
// not open, the image that /au looked for, where a drive file stops being JSON, a drive file key that the
// loader does not know, the drive and both versions before the first write, and the missing logind only
// once there is an update to hold off.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr char BEGINS[] = "drive E: (simulated), firmware 1.00 -> 1.03: the update begins now";
constexpr char UPDATED[] = "drive E: (simulated), firmware 1.00 -> 1.03: updated;";
constexpr char NO_LOGIND[] = "no system bus or logind here";

class MessageTest : public ProgramTest {
 protected:
  int RunAutomatic(const std::string& environment = "HLX_SIM_DRIVES=drives.json") {
    return Run(environment + " " + std::string(HLX_PROGRAM_PATH) + " /au </dev/null 2>stderr.txt");
  }
  std::string Errors() { return ReadFile(dir / "stderr.txt"); }
  // A session manager is asked for where none answers: the machine's own bus is never asked.
  std::string NoBus() { return "HLX_LOGIND_BUS=unix:path=" + (dir / "no-bus").string(); }
};

TEST_F(MessageTest, ANodeNamedForALetterThatDoesNotOpenIsNamedWithItsReason) {
  // Over the real pass-through; without the images nothing could ever be written.
  const std::string node = (dir / "sg9").string();
  EXPECT_EQ(RunAutomatic("HLX_DEVICE_E=" + node + " " + NoBus()), 1);
  const std::string line = "HLX_DEVICE_E=" + node + ": cannot open it: No such file or directory\n";
  const std::size_t named = Errors().find(line);
  ASSERT_NE(named, std::string::npos) << Errors();
  EXPECT_EQ(Errors().find(line, named + 1), std::string::npos) << "once, though discovery ran twice\n" << Errors();
  EXPECT_EQ(Errors().find(NO_LOGIND), std::string::npos) << "nothing to hold off yet\n" << Errors();
}

TEST_F(MessageTest, AutomaticModeNamesTheImageThatItLookedFor) {
  WriteDrives(ONE_DRIVE);
  EXPECT_EQ(RunAutomatic(), 1);
  EXPECT_NE(Errors().find("firmware file not found " + (fs::canonical(dir) / MAIN_IMAGE).string()), std::string::npos)
      << Errors();
  EXPECT_NE(Errors().find("drive E: (simulated), firmware 1.00 -> ?: failed: firmware file not found; "), std::string::npos)
      << Errors();
}

struct DriveFileCase {
  const char* name;
  std::string text;  // the drive file
  std::string says;  // after "HLX_SIM_DRIVES: drives.json: "
};

TEST_F(MessageTest, DriveFileMistakesAreSaidInPlainWordsAndNothingRuns) {
  WriteSampleImages();
  const DriveFileCase cases[] = {
      {"a comma too many", "{\"platform\": 2,\n  \"drives\": [ {\"letter\": \"E\",} ]\n}", "not valid JSON at line 2, column 30"},
      {"an unclosed object", "{\"drives\": [\n", "not valid JSON at line 2, column 1"},
      {"a misspelt drive key", R"({"trace": "trace.txt", "drives": [{"letter": "E", "revison": "1.03"}]})",
       "drives[0].revison: unknown key"},
      {"a misspelt top-level key", R"({"trace": "trace.txt", "drive": [{"letter": "E"}]})", "drive: unknown key"},
      {"a misspelt fault key", R"({"drives": [{"letter": "E", "faults": [{"op": "3b", "nht": 2}]}]})",
       "drives[0].faults[0].nht: unknown key"},
  };
  for (const DriveFileCase& test : cases) {
    std::ofstream(dir / "drives.json") << test.text;
    EXPECT_EQ(RunAutomatic(), 1) << test.name;
    EXPECT_EQ(ReadLines(dir / "stderr.txt"), std::vector<std::string>{"HLX_SIM_DRIVES: drives.json: " + test.says})
        << test.name;
    EXPECT_EQ(Errors().find("json.exception"), std::string::npos) << test.name;
    EXPECT_FALSE(fs::exists(dir / "trace.txt")) << test.name;
  }
  fs::remove(dir / "drives.json");
  EXPECT_EQ(RunAutomatic(), 1);
  EXPECT_EQ(ReadLines(dir / "stderr.txt"),
            std::vector<std::string>{"HLX_SIM_DRIVES: cannot read the drive file \"drives.json\": No such file or directory"});
}

TEST_F(MessageTest, TheLogNamesTheDriveAndBothVersionsBeforeItWritesAndSumsUpAfter) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  EXPECT_EQ(RunAutomatic("HLX_SIM_DRIVES=drives.json " + NoBus()), 0) << Errors();
  const std::string errors = Errors();
  const std::size_t begins = errors.find(std::string("uphlxqv40ze_gui: ") + BEGINS);
  const std::size_t noLogind = errors.find(NO_LOGIND);
  const std::size_t updated = errors.find(std::string("uphlxqv40ze_gui: ") + UPDATED);
  ASSERT_NE(begins, std::string::npos) << errors;
  ASSERT_NE(noLogind, std::string::npos) << errors;
  ASSERT_NE(updated, std::string::npos) << errors;
  EXPECT_LT(begins, noLogind) << "said once there is an update to hold off\n" << errors;
  EXPECT_LT(noLogind, updated) << errors;
}

TEST_F(MessageTest, ARunWithNothingToUpdateNeverMentionsLogind) {
  WriteSampleImages();
  WriteDrives(R"({"letter": "E", "revision": "1.03", "date": "10/01/29"})");
  EXPECT_EQ(RunAutomatic("HLX_SIM_DRIVES=drives.json " + NoBus()), 1);
  EXPECT_EQ(Errors().find(NO_LOGIND), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("drive E: (simulated), firmware 1.03 -> 1.03: not updated: the image is not newer"), std::string::npos)
      << Errors();
}

}  // namespace
}  // namespace hlx::e2e
