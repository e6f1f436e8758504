// The drive file as the built program meets it: a file it cannot use ends the program normally, naming
// the key, before any drive is touched; and a run whose received images cannot be written where the
// drive file says has not succeeded, whatever the update did.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

TEST_F(ProgramTest, AnUnusablePathNamesItsKeyAndEndsWithOne) {
  WriteSampleImages();
  WriteDrives(R"({"letter": "E", "received": ""})");
  // The program ends by itself (an ended run by a signal would give -1), says why, and sends nothing.
  EXPECT_EQ(RunAutomaticMode(), 1);
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("drives[0].received"), std::string::npos) << ReadFile(dir / "stderr.txt");
  EXPECT_FALSE(fs::exists(dir / "trace.txt"));
}

TEST_F(ProgramTest, ReceivedImagesThatCannotBeWrittenMakeTheExitCodeNonZero) {
  WriteSampleImages();
  // The folder lies below a plain file, so it can never be made.
  std::ofstream(dir / "plain") << "not a folder";
  WriteDrives(R"({"letter": "E", "revision": "1.00", "date": "09/12/01", "busy_polls": 3, "received": "plain/received"})");
  EXPECT_EQ(RunAutomaticMode(), 1);
  EXPECT_TRUE(ContainsRun(ReadLines(dir / "trace.txt"), UpdateCommands())) << "the update itself ran to its end";
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("plain/received"), std::string::npos) << ReadFile(dir / "stderr.txt");
}

}  // namespace
}  // namespace hlx::e2e
