// One updater per machine: while a copy of the program updates a drive, a copy that another user starts,
// in either mode, is refused with one line and exit code 1, and the running copy goes on undisturbed.

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr char ANOTHER_UPDATER_RUNS[] = "Another firmware updater is running on this computer.";
// The running copy waits in the middle of the main image until the test lets it go on.
constexpr char HELD_MAIN_BLOCK[] = R"("op": "3b", "buffer": "f0", "nth": 100)";
// The second copy's drive file: the same drive, but no file of its own to write.
constexpr char SECOND_DRIVES[] = R"({"platform": 2, "drives": [{"letter": "E"}]})";

struct UserOrder {
  const char* name;
  bool firstIsRoot;
};
void PrintTo(const UserOrder& test, std::ostream* out) { *out << test.name; }

class OneUpdaterTest : public ProgramTest, public ::testing::WithParamInterface<UserOrder> {
 protected:
  // Whether `user` can run the program here and write into the test's folder; the reason when not.
  std::string WhyNotRunnableAs(const RunAs& user) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::_exit(!BecomeUser(user) ? 1 : ::access(HLX_PROGRAM_PATH, X_OK) != 0 ? 2 : ::access(dir.c_str(), W_OK) != 0 ? 3 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
      case 0:
        return {};
      case 1:
        return "cannot become the user " + std::string(OTHER_USER);
      case 2:
        return "the user " + std::string(OTHER_USER) + " may not run " + HLX_PROGRAM_PATH;
      default:
        return "the user " + std::string(OTHER_USER) + " may not write into " + dir.string();
    }
  }
};

TEST_P(OneUpdaterTest, ASecondCopyOfAnotherUserIsRefusedInEitherModeWhileTheFirstRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start the two copies as two different users";
  const std::optional<RunAs> other = OtherUser();
  if (!other) GTEST_SKIP() << "this system has no user " << OTHER_USER;
  fs::permissions(dir, fs::perms::all);  // the other user's copy writes its trace and images here
  if (const std::string why = WhyNotRunnableAs(*other); !why.empty()) GTEST_SKIP() << why;
  WriteSampleImages();
  WriteDrives(WithKeys(ONE_DRIVE, HoldingFault(HELD_MAIN_BLOCK)));
  std::ofstream(dir / "second.json") << SECOND_DRIVES;

  const bool firstIsRoot = GetParam().firstIsRoot;
  ProgramProcess::Launch first = AutomaticMode();
  if (!firstIsRoot) first.user = other;
  ProgramProcess running(dir, first);
  ASSERT_TRUE(running.Started());
  ASSERT_TRUE(WaitUntilHeld(running)) << ReadFile(dir / "stderr.txt");

  for (const bool automatic : {true, false}) {
    ProgramProcess::Launch second;
    if (automatic) second.arguments = {"/au"};
    second.driveFile = "second.json";
    second.standardError = "second-stderr.txt";
    if (firstIsRoot) second.user = other;
    ProgramProcess refused(dir, second);
    ASSERT_TRUE(refused.Started());
    const int status = refused.Wait(PROGRAM_RUN_LIMIT);
    const std::string errors = ReadFile(dir / "second-stderr.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 1) << (automatic ? "automatic mode\n" : "interactive mode\n") << errors;
    EXPECT_EQ(errors, std::string(ANOTHER_UPDATER_RUNS) + "\n") << (automatic ? "automatic mode" : "interactive mode");
  }

  ReleaseHold();
  const int status = running.Wait(PROGRAM_RUN_LIMIT);
  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir / "stderr.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir / "stderr.txt");
  EXPECT_TRUE(ContainsRun(ReadLines(dir / "trace.txt"), UpdateCommands()));
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE));
}

INSTANTIATE_TEST_SUITE_P(Users, OneUpdaterTest,
                         ::testing::Values(UserOrder{"RootFirst", true}, UserOrder{"OtherUserFirst", false}));

// A system without /run/lock (a rescue shell, a minimal container): the updater makes the folder as the
// system does, open to every user, and the update goes through.
TEST_F(ProgramTest, WithoutALockFolderTheAutomaticUpdateMakesItAndSucceeds) {
  constexpr fs::perms SHARED_STICKY_FOLDER = fs::perms::all | fs::perms::sticky_bit;
  WriteSampleImages();
  WriteDrives(WithKeys(ONE_DRIVE, HoldingFault(HELD_MAIN_BLOCK)));
  ProgramProcess::Launch launch = AutomaticMode();
  launch.emptyRunFolder = true;
  ProgramProcess program(dir, launch);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitUntilHeld(program)) << ReadFile(dir / "stderr.txt");
  const fs::file_status lockFolder = fs::symlink_status(program.AsSeenByProgram("/run/lock"));
  ReleaseHold();
  const int status = program.Wait(PROGRAM_RUN_LIMIT);
  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir / "stderr.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir / "stderr.txt");
  EXPECT_EQ(lockFolder.type(), fs::file_type::directory);
  EXPECT_EQ(lockFolder.permissions(), SHARED_STICKY_FOLDER);
  EXPECT_TRUE(ContainsRun(ReadLines(dir / "trace.txt"), UpdateCommands()));
}

}  // namespace
}  // namespace hlx::e2e
