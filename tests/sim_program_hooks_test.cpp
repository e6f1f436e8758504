// What a drive file offers a test that runs the program in a process of its own: a request held until a
// file appears (with a marker while it waits), and the screen-saver switch at the start with every change
// reported.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim/sim_json.h"
#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory, which holds the release file and the marker shown
// while a request is held.
class ProgramHooksTest : public ::testing::Test {
 protected:
  ProgramHooksTest() {
    // The process id and the test name together keep two test processes, or two tests of one
    // process, from sharing a directory.
    dir = fs::temp_directory_path() / ("hlx-sim-hooks-" + std::to_string(::getpid()) + "-" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Removing the directory also removes any release file or held marker that the test left behind.
  ~ProgramHooksTest() override { fs::remove_all(dir); }

  fs::path dir;
};

TEST_F(ProgramHooksTest, AHeldRequestWaitsForItsFileAndShowsThatItWaits) {
  const fs::path release = dir / "go";
  // The fault holds only the second read of buffer f1 and only until a file exists at the release
  // path. The path is spliced into the JSON text as the hold_until value.
  const LoadedWorld loaded = LoadWorldFromJsonText(
      R"({"drives": [{"letter": "E", "faults": [{"op": "3c", "buffer": "f1", "nth": 2, "hold_until": ")" +
      release.string() + R"("}]}]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  SimWorld& world = *loaded.world;
  SimDrive& drive = *world.DriveAt('E');
  PassThroughClient client(world.Volumes(), 'E');
  EXPECT_TRUE(client.In(ReadDriveInfoCdb(), DRIVE_INFO_SIZE).Good()) << "the first one is not held";

  Reply reply;
  // In blocks while the request is held, so it is sent from a second thread. That thread writes
  // reply, and the test reads it only after join.
  std::thread program([&] {
    PassThroughClient own(world.Volumes(), 'E');
    reply = own.In(ReadDriveInfoCdb(), DRIVE_INFO_SIZE);
  });
  // The ten-second bound makes a hold that never begins fail the test instead of hanging it.
  ASSERT_TRUE(drive.WaitUntilHolding(std::chrono::seconds(10)));
  EXPECT_TRUE(fs::exists(release.string() + HELD_MARKER_SUFFIX));
  EXPECT_EQ(world.Trace().Size(), 1u) << "the held request is traced only when it completes";

  // Creating the empty release file ends the hold. The temporary stream is flushed and closed at
  // the end of the statement.
  std::ofstream(release).flush();
  program.join();
  EXPECT_TRUE(reply.Good()) << "a released request runs normally";
  EXPECT_EQ(world.Trace().Size(), 2u);
}

TEST_F(ProgramHooksTest, AReleaseFileThatIsThereAlreadyHoldsNothing) {
  const fs::path release = dir / "go";
  // The release file exists before the world is loaded, so the hold condition is already met when
  // the command arrives.
  std::ofstream(release).flush();
  const LoadedWorld loaded = LoadWorldFromJsonText(
      R"({"drives": [{"letter": "E", "faults": [{"op": "00", "hold_until": ")" + release.string() + R"("}]}]})");
  ASSERT_TRUE(loaded.world) << loaded.error;
  PassThroughClient client(loaded.world->Volumes(), 'E');
  // The drive has no medium, so TEST UNIT READY ends in a check condition, just as it would
  // without the fault.
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).status, SCSI_STATUS_CHECK_CONDITION) << "no medium: runs as usual";
}

TEST_F(ProgramHooksTest, AnEmptyReleaseFileNameIsRefusedByItsKey) {
  const LoadedWorld loaded =
      LoadWorldFromJsonText(R"({"drives": [{"letter": "E", "faults": [{"op": "00", "hold_until": ""}]}]})");
  EXPECT_FALSE(loaded.world);
  // The error names the JSON path of the empty key.
  EXPECT_NE(loaded.error.find("drives[0].faults[0].hold_until"), std::string::npos) << loaded.error;
}

TEST_F(ProgramHooksTest, TheScreenSaverStartsAsTheDriveFileSaysAndEveryChangeIsReported) {
  // Both starting values are tried, so the value read back must come from the drive file.
  for (const bool active : {false, true}) {
    const LoadedWorld loaded =
        LoadWorldFromJsonText(std::string(R"({"screen_saver": )") + (active ? "true" : "false") + "}");
    ASSERT_TRUE(loaded.world) << loaded.error;
    SimSession& session = loaded.world->Session();
    // Neither query result is -1, so the first EXPECT fails if the query does not write saver.
    std::int32_t saver = -1;
    ASSERT_TRUE(session.QueryScreenSaverActive(saver));
    EXPECT_EQ(saver, active ? 1 : 0);

    ::testing::internal::CaptureStderr();
    session.SetScreenSaverActive(false);
    session.SetScreenSaverActive(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(SIM_SCREEN_SAVER_OFF) + "\n" + SIM_SCREEN_SAVER_ON + "\n");
    ASSERT_TRUE(session.QueryScreenSaverActive(saver));
    EXPECT_EQ(saver, 1);
  }
}

}  // namespace
}  // namespace hlx::sim::testing
