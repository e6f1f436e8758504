// The automatic mode end to end over the headless host: every way it ends, with the boxes it shows and
// its exit code; the progress window; the shutdown and suspend queries; the screen saver.

#include <functional>

#include "app/dialog_modes.h"
#include "app/updater_app.h"
#include "drive/drive_commands.h"
#include "platform/fake/recording_power_holds.h"
#include "platform/power_holds.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "tests/restart_faults.h"
#include "tests/ui_auto_fixture.h"
#include "ui/auto_dialog.h"
#include "ui/run_setup.h"
#include "update/firmware_files.h"
#include "update/firmware_transfer.h"

namespace hlx::ui_test {
namespace {

using sim::FailNth;

// Sense that the fake drive reports for the injected command failures in this file; its bytes are
// passed through as given.
constexpr sim::Sense HARDWARE_ERROR{0x04, 0x44, 0x00};
// Sense used only by the case whose START STOP UNIT fault makes the job fail without a message of
// its own.
constexpr sim::Sense INVALID_FIELD{0x05, 0x24, 0x00};

// One row of the outcome table: the world's set-up, the expected box text ids in order (empty
// means no box at all), the exit code, and whether a transfer began, which the test checks as
// exactly one progress window.
struct AutoCase {
  const char* name;
  std::function<void(AutoModeFixture&)> arrange;
  std::vector<int> boxes;
  int exitCode;
  bool transferStarted;
};

// gtest finds this overload by argument lookup, so a failing case is printed by its name rather
// than as raw bytes of the std::function.
void PrintTo(const AutoCase& c, std::ostream* out) { *out << c.name; }

class AutoModeOutcomeTest : public AutoModeFixture, public ::testing::WithParamInterface<AutoCase> {};

// Only revision and date are set; every other drive field keeps DriveConfig's defaults.
sim::DriveConfig DriveWith(const char* revision, const char* date) {
  sim::DriveConfig config;
  config.revision = revision;
  config.date = date;
  return config;
}

std::vector<AutoCase> Outcomes() {
  // The common set-up: both images written and one volume drive at E, to which most cases add
  // their single difference.
  auto oneDrive = [](AutoModeFixture& f) {
    f.WriteImages();
    f.world.AddVolumeDrive('E');
  };
  return {
      {"AnotherUpdaterHoldsTheMutex",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // With the mutex already present this run is the second updater, so it ends with exit 1,
         // no box, and no transfer.
         f.registry->mutexes.insert(UPDATER_MUTEX_NAME);
       },
       {}, EXIT_NOT_UPDATED, false},
      // Another copy takes the mutex after this one found it free: this one stays away from the drive.
      {"AnotherUpdaterTakesTheMutexFirst",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         f.registry->loseMutexRace = true;
       },
       {}, EXIT_NOT_UPDATED, false},
      {"AspiLine",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // On the older platform id this mode ends with exit 1 and no box, even though the drive
         // at E is a volume drive.
         f.world.Facts().platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
       },
       {}, EXIT_NOT_UPDATED, false},
      // A platform that is neither line chooses no way to the drive: the drive is there but never reached.
      {"UnknownPlatform",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         f.world.Facts().platformId = 3;
       },
       {IDS_TARGET_NOT_FOUND}, EXIT_NOT_UPDATED, false},
      {"NoDriveAfterTwoScans", [](AutoModeFixture& f) { f.WriteImages(); }, {IDS_TARGET_NOT_FOUND}, EXIT_NOT_UPDATED, false},
      {"TwoDrives",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         f.world.AddVolumeDrive('F');
       },
       {IDS_MORE_THAN_ONE_DRIVE}, EXIT_NOT_UPDATED, false},
      {"VolumeDoesNotOpenAfterDiscovery",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         f.volumes.failingLetter = 'E';
         f.volumes.opensBeforeFailure = 1;  // discovery's open works, the mode's own does not
       },
       {}, EXIT_NOT_UPDATED, false},
      {"DriveDoesNotAnswerItsInquiry",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // Discovery's INQUIRY is the first, so failing the second lets the drive be found while
         // the mode's own identity read fails.
         f.world.DriveAt('E')->AddFault(FailNth(OP_INQUIRY, 2, HARDWARE_ERROR));
       },
       {IDS_COMMAND_ERROR}, EXIT_NOT_UPDATED, false},
      {"MainImageMissing",
       [](AutoModeFixture& f) { f.world.AddVolumeDrive('E'); },
       {IDS_FILE_NOT_FOUND}, EXIT_NOT_UPDATED, false},
      {"MainImageTooShortForItsHeader",
       [](AutoModeFixture& f) {
         // No WriteImages here: the only file is a 300-byte main image, and it is expected to
         // produce the same box as a missing image.
         f.world.AddVolumeDrive('E');
         std::string error;
         ASSERT_TRUE(tools::WriteImageFile(f.ImagePath(tools::SampleImageKind::Main), tools::ImageBytes(300, 'x'), error));
       },
       {IDS_FILE_NOT_FOUND}, EXIT_NOT_UPDATED, false},
      {"NotNewerByVersion",
       [](AutoModeFixture& f) {
         f.WriteImages();
         // Revision 1.10 is above the image's 1.03 (the version the Success test finds on the
         // drive afterwards), so no update is offered.
         f.world.AddVolumeDrive('E', DriveWith("1.10", "09/12/01"));
       },
       {IDS_UPDATE_UNNECESSARY}, EXIT_NOT_UPDATED, false},
      {"NotNewerByDate",
       [](AutoModeFixture& f) {
         f.WriteImages();
         // The same revision and date as the image: equal is not newer, so the update is refused.
         f.world.AddVolumeDrive('E', DriveWith("1.03", "10/01/29"));
       },
       {IDS_UPDATE_UNNECESSARY}, EXIT_NOT_UPDATED, false},
      {"NoRightToWriteFirmware",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // The rights check fails before any transfer, so no progress window is made.
         f.volumes.canWriteFirmware = false;
       },
       {IDS_LIMITED_USER}, EXIT_NOT_UPDATED, false},
      {"JobFailsWithItsOwnMessage",
       [](AutoModeFixture& f) {
         tools::SampleImageFields other;
         // A different match2 field makes the job report the incompatibility itself; the general
         // failure box follows it.
         other.match2 = "    0002";
         f.WriteImages(other);
         f.world.AddVolumeDrive('E');
       },
       {IDS_INCOMPATIBLE_FILE, IDS_UPDATE_FAILED}, EXIT_NOT_UPDATED, false},
      {"JobFailsWithoutAMessage",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // The first START STOP UNIT fails, and only the general failure box appears, with no
         // command-error box before it.
         f.world.DriveAt('E')->AddFault(FailNth(OP_START_STOP_UNIT, 1, INVALID_FIELD));
       },
       {IDS_UPDATE_FAILED}, EXIT_NOT_UPDATED, false},
      {"JobFailsDuringTheMainImage",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // The tenth main-buffer WRITE BUFFER fails after nine blocks were accepted, so the
         // transfer has started and a progress window exists.
         f.world.DriveAt('E')->AddFault(FailNth(OP_WRITE_BUFFER, 10, HARDWARE_ERROR, BUFFER_MAIN));
       },
       {IDS_COMMAND_ERROR, IDS_UPDATE_FAILED}, EXIT_NOT_UPDATED, true},
      // The drive leaves the system while it restarts after the main image, and comes back in time.
      {"DriveAwayForAWhileAfterTheMainImage",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // 20 poll cycles away stays inside the restart bound, which the next case exceeds.
         test_support::AddFaultsAfterTheMainImage(*f.world.DriveAt('E'), test_support::AwayForCycles(20));
       },
       {}, EXIT_UPDATED, true},
      {"DriveAwayPastTheRestartBound",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // The number of whole poll intervals within the restart limit (the division truncates);
         // being away one cycle longer makes the update fail.
         const auto boundCycles = static_cast<unsigned>(DRIVE_RESTART_LIMIT / DRIVE_POLL_INTERVAL);
         test_support::AddFaultsAfterTheMainImage(*f.world.DriveAt('E'), test_support::AwayForCycles(boundCycles + 1));
       },
       {IDS_UPDATE_FAILED}, EXIT_NOT_UPDATED, true},
      // Back after its restart, the drive reports another firmware than the one written.
      {"DriveComesBackWithItsOldFirmware",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         f.world.DriveAt('E')->SetFirmwareAfterRestart(sim::FirmwareAfterRestart::Kept);
       },
       {IDS_FIRMWARE_NOT_TAKEN, IDS_UPDATE_FAILED}, EXIT_NOT_UPDATED, true},
      {"DriveComesBackWithAThirdVersion",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // 1.05 10/03/01 is neither the drive's old 1.00 nor the 1.03 written, and it is still
         // refused.
         f.world.DriveAt('E')->SetFirmwareAfterRestart(sim::FirmwareAfterRestart::Other, {"1.05", "10/03/01"});
       },
       {IDS_FIRMWARE_NOT_TAKEN, IDS_UPDATE_FAILED}, EXIT_NOT_UPDATED, true},
      {"WindowCannotBeMade",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // The host refuses to create the IDD_AUTO dialog, so no window of that template exists,
         // which the ASSERT_LE below allows.
         f.host.RefuseDialogsOf(IDD_AUTO);
       },
       {IDS_UNEXPECTED_ERROR}, EXIT_NOT_UPDATED, false},
      {"ProbeThatNeverEndsIsReported",
       [&](AutoModeFixture& f) {
         oneDrive(f);
         // A second drive whose first drive-info READ BUFFER never answers until the holds are
         // released; the expected box is a command error, not the two-drive box.
         f.world.AddVolumeDrive('F').AddFault(sim::HoldNth(OP_READ_BUFFER, 1, BUFFER_DRIVE_INFO));
         // The box is the user's moment: the drive lets go only then, so that the program can end.
         f.host.AnswerBoxesWith([&f](const platform::fake::RecordedBox& box) {
           f.world.ReleaseAllHolds();
           return platform::fake::DefaultButton(box.type);
         });
       },
       {IDS_COMMAND_ERROR}, EXIT_NOT_UPDATED, false},
      {"Success", oneDrive, {}, EXIT_UPDATED, true},
  };
}

TEST_P(AutoModeOutcomeTest, ShowsItsBoxesAndEndsWithItsCode) {
  const AutoCase& c = GetParam();
  // The set-up runs on this fixture before the mode starts, so every fake it touches is in place
  // for the run.
  c.arrange(*this);
  EXPECT_EQ(RunAutomaticMode(), c.exitCode);
  EXPECT_EQ(BoxIds(), c.boxes);
  // Every box carries the program's caption; the loop checks nothing when a case expects no box.
  for (const auto& box : host.Boxes()) EXPECT_EQ(box.caption, LoadText(IDS_CAPTION));

  const auto progress = host.WindowsWithTemplate(IDD_INDICATOR);
  // Each run that starts the transfer makes exactly one progress window; a run that does not makes
  // none.
  EXPECT_EQ(progress.size(), c.transferStarted ? 1u : 0u);
  for (auto window : progress) EXPECT_FALSE(host.Window(window).visible) << "the progress window is closed at the end";
  const auto autoWindows = host.WindowsWithTemplate(IDD_AUTO);
  // At most one mode window exists; WindowCannotBeMade leaves none.
  ASSERT_LE(autoWindows.size(), 1u);
  for (auto window : autoWindows) EXPECT_FALSE(host.Window(window).visible) << "the mode's window is never shown";
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0) << "every end leaves the drive's volume closed";
}

// The generator turns each case's name into its test name, so the names must stay unique valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Outcomes, AutoModeOutcomeTest, ::testing::ValuesIn(Outcomes()),
                         [](const auto& param) { return std::string(param.param.name); });

class AutoModeTest : public AutoModeFixture {};

TEST_F(AutoModeTest, SuccessfulUpdateWritesBothImagesAndTheDriveComesBackWithThem) {
  WriteImages();
  sim::SimDrive& drive = world.AddVolumeDrive('E');
  ASSERT_EQ(RunAutomaticMode(), EXIT_UPDATED);
  // After the restart the drive reports the image's revision and date.
  EXPECT_EQ(drive.Revision(), "1.03");
  EXPECT_EQ(drive.Date(), "10/01/29");
  // The drive received byte for byte the sample images built with default fields, which is what
  // the argument-less WriteImages() call is expected to write.
  EXPECT_EQ(drive.ReceivedMain(), tools::BuildSampleImage(tools::SampleImageKind::Main, {}));
  EXPECT_EQ(drive.ReceivedLoader(), tools::BuildSampleImage(tools::SampleImageKind::Loader, {}));
  // The global handle is reset to NO_VOLUME once the run has ended.
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
  EXPECT_EQ(host.ReportedOutcomes(),
            (std::vector<std::string>{
                "drive E:, firmware 1.00 -> 1.03: the update begins now; do not power off the computer",
                "complete successfully"}))
      << "the drive and both versions before the write, then one closing line";
}

// The drive's own word is the proof: the versions it reports and the one written are named, the identity
// read is the last command the drive gets, and the run ends with 1 without a closing line of success.
TEST_F(AutoModeTest, DriveThatKeepsItsOldFirmwareIsNamedWithBothVersionsAndGetsNothingMore) {
  WriteImages();
  sim::SimDrive& drive = world.AddVolumeDrive('E');
  drive.SetFirmwareAfterRestart(sim::FirmwareAfterRestart::Kept);
  ASSERT_EQ(RunAutomaticMode(), EXIT_NOT_UPDATED);
  // The drive still reports its old revision after the run.
  EXPECT_EQ(drive.Revision(), "1.00");
  ASSERT_EQ(host.Boxes().size(), 2u);
  EXPECT_EQ(host.Boxes()[0].text,
            "The drive did not take the new firmware.\r\nThe drive reports version 1.00 09/12/01; the version written is "
            "1.03 10/01/29.");
  // The message uses the error icon with a single OK button.
  EXPECT_EQ(host.Boxes()[0].type, win::MB_ICONHAND | win::MB_OK);
  EXPECT_EQ(world.Trace().Lines().back(), "E 12 00 00 00 fe 00 00 00 00 00 00 00 in 254 ok 00-00-00");
  // The line that names the drive before the write is all it reports: never the success line.
  for (const std::string& outcome : host.ReportedOutcomes()) EXPECT_EQ(outcome.find(LoadText(IDS_COMPLETED)), std::string::npos) << outcome;
}

// The progress window ends showing the bytes of the main image that the drive accepted: all of them, or
// those before the block that failed (its posts are coalesced; the last count always arrives).
class ProgressCountTest : public AutoModeFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgressCountTest, ProgressWindowShowsTheLastCountOfBytesTheDriveAccepted) {
  // With block 10 failing, blocks 1 to 9 were accepted: the window must show 9 × MAIN_BLOCK_SIZE
  // out of MAIN_IMAGE_SIZE.
  constexpr unsigned FAILING_BLOCK = 10;
  const bool fails = GetParam();
  WriteImages();
  sim::SimDrive& drive = world.AddVolumeDrive('E');
  // The fault counts only main-buffer writes, so loader writes neither trigger it nor shift the
  // count.
  if (fails) drive.AddFault(FailNth(OP_WRITE_BUFFER, FAILING_BLOCK, HARDWARE_ERROR, BUFFER_MAIN));
  RunAutomaticMode();
  const auto progress = host.WindowsWithTemplate(IDD_INDICATOR);
  ASSERT_EQ(progress.size(), 1u);
  // The window's count is an optional (written, total) pair; it stays empty if no count was ever
  // posted.
  const auto shown = host.Window(progress.front()).bytesWritten;
  ASSERT_TRUE(shown.has_value());
  const std::uint64_t written = fails ? (FAILING_BLOCK - 1) * MAIN_BLOCK_SIZE : MAIN_IMAGE_SIZE;
  EXPECT_EQ(*shown, std::make_pair(written, std::uint64_t{MAIN_IMAGE_SIZE}));
}

// Bool() yields false and then true; both are named so the two runs read apart.
INSTANTIATE_TEST_SUITE_P(Ends, ProgressCountTest, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "MainBlockFails" : "WholeUpdate"); });

TEST_F(AutoModeTest, DriveFoundOnlyByTheSecondScanIsUpdated) {
  WriteImages();
  // The first drive-info read reports not ready, so the first scan misses the drive and the second
  // finds it.
  world.AddVolumeDrive('E').AddFault(FailNth(OP_READ_BUFFER, 1, sim::SENSE_NOT_READY_OFFLINE, BUFFER_DRIVE_INFO));
  EXPECT_EQ(RunAutomaticMode(), EXIT_UPDATED);
  // The fake clock must have slept at least 3500 ms between the two scans.
  EXPECT_GE(clock.SleptMs(), 3500u);
}

// The run is held from its set-up to its end, and shutdown is allowed again only after a successful update.
TEST_F(AutoModeTest, ScreenSaverIsSwitchedOffAndTheRunHeldUntilItsEnd) {
  // The text that the session's hold carries for the whole run.
  const std::string held = "hold off: please exit windows after closing this firmware updater";
  WriteImages();
  world.AddVolumeDrive('E');
  EXPECT_EQ(RunAutomaticMode(), EXIT_UPDATED);
  // Order: the saver state is read and switched off, the run is held, shutdown is allowed after
  // success, the saver is restored, and the run ends.
  EXPECT_EQ(session.Calls(), (std::vector<std::string>{"query", "saver off", held, "allow shutdown", "saver on", "end run"}));
}

// The system's own holds (the Windows session) stand against the hidden dialog for the whole run, and are
// given back whether the update succeeded or failed.
class AutoModePowerHoldsTest : public AutoModeFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(AutoModePowerHoldsTest, HeldAgainstTheHiddenDialogAndGivenBackAtTheEnd) {
  const bool fails = GetParam();
  // The session is wrapped so that the system holds it takes are recorded; Seams() points the
  // program at the wrapper.
  platform::fake::RecordingPowerHolds holds;
  platform::HeldSession held(holds, session);
  platform::Seams().session = &held;
  WriteImages();
  sim::SimDrive& drive = world.AddVolumeDrive('E');
  if (fails) drive.AddFault(FailNth(OP_WRITE_BUFFER, 10, HARDWARE_ERROR, BUFFER_MAIN));
  EXPECT_EQ(RunAutomaticMode(), fails ? EXIT_NOT_UPDATED : EXIT_UPDATED);
  // The same four calls are made for both outcomes, so in this mode shutdown is unblocked even
  // after a failed update.
  EXPECT_EQ(holds.Calls(), (std::vector<std::string>{"awake", "block shutdown: " + LoadText(IDS_EXIT_WINDOWS_LATER),
                                                     "unblock shutdown", "may sleep"}));
  // The shutdown block names the hidden IDD_AUTO dialog.
  EXPECT_EQ(holds.LastBlockedWindow(), host.WindowsWithTemplate(IDD_AUTO).front());
  EXPECT_FALSE(holds.Awake());
  EXPECT_EQ(holds.BlockingWindow(), platform::NO_WINDOW);
}

INSTANTIATE_TEST_SUITE_P(Ends, AutoModePowerHoldsTest, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "Failed" : "Updated"); });

TEST_F(AutoModeTest, ScreenSaverThatWasOffStaysUntouchedAndAFailedQueryIsReported) {
  world.AddVolumeDrive('E');
  // With the saver already off, neither "saver off" nor "saver on" is expected in the calls.
  session.saverActive = 0;
  session.queryWorks = false;
  // No images are written here, and this run ends with exit 1.
  EXPECT_EQ(RunAutomaticMode(), EXIT_NOT_UPDATED);
  EXPECT_EQ(session.Calls(), (std::vector<std::string>{"query", "hold off: please exit windows after closing this firmware updater", "end run"}));
  const auto boxes = host.Boxes();
  ASSERT_FALSE(boxes.empty());
  // The failed query shows a plain OK box whose text and caption are both "FALSE".
  EXPECT_EQ(boxes[0].text, "FALSE");
  EXPECT_EQ(boxes[0].caption, "FALSE");
  EXPECT_EQ(boxes[0].type, win::MB_OK);
}

TEST_F(AutoModeTest, ShutdownIsRefusedUntilSuccessAndSuspendAlways) {
  WriteImages();
  world.AddVolumeDrive('E');
  DialogModes modes;
  // The command line carries /au, so the application takes the automatic mode, driven here step by
  // step instead of through RunAutomaticMode.
  CUpdaterApp app(modes, "prog /au");
  // InitInstance makes the window but does not run its loop, so the queries below reach it before
  // any update.
  ASSERT_TRUE(app.InitInstance());
  const platform::WindowRef window = app.MainWindow();

  // Before the update a shutdown query is refused with 0 and shows one IDS_EXIT_WINDOWS_LATER box.
  EXPECT_EQ(host.SendToWindow(window, win::WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(BoxIds(), std::vector<int>{IDS_EXIT_WINDOWS_LATER});
  EXPECT_EQ(host.SendToWindow(window, win::WM_POWERBROADCAST, win::PBT_APMQUERYSUSPEND, 0), win::BROADCAST_QUERY_DENY);

  // Running the loop performs the update and returns the mode's exit code.
  EXPECT_EQ(host.RunMessageLoop(), EXIT_UPDATED);
  // After success shutdown is allowed with no further box, while suspend is still denied.
  EXPECT_EQ(host.SendToWindow(window, win::WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(host.SendToWindow(window, win::WM_POWERBROADCAST, win::PBT_APMQUERYSUSPEND, 0), win::BROADCAST_QUERY_DENY);
  EXPECT_EQ(BoxIds(), std::vector<int>{IDS_EXIT_WINDOWS_LATER});
  app.ExitInstance();
}

TEST_F(AutoModeTest, ShutdownIsRefusedWhileTheFailureMessageWaits) {
  WriteImages();
  world.AddVolumeDrive('E').AddFault(FailNth(OP_START_STOP_UNIT, 1, INVALID_FIELD));
  // -1 marks a query that was never sent; 0 afterwards means that it was refused.
  std::intptr_t answer = -1;
  host.AnswerBoxesWith([&](const platform::fake::RecordedBox& box) {
    // The query goes to the failure box's owner while that box is still open.
    if (box.text == LoadText(IDS_UPDATE_FAILED)) answer = host.SendToWindow(box.owner, win::WM_QUERYENDSESSION, 0, 0);
    return win::IDOK;
  });
  EXPECT_EQ(RunAutomaticMode(), EXIT_NOT_UPDATED);
  EXPECT_EQ(answer, 0);
  // The refusal adds its own box after the failure box.
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_UPDATE_FAILED, IDS_EXIT_WINDOWS_LATER}));
}

TEST_F(AutoModeTest, UpdateJobBoxesAreOwnedByTheHiddenDialog) {
  tools::SampleImageFields other;
  // A date that differs from the default makes the run fail with two boxes: the job's own message
  // and the general failure.
  other.date = "10/01/30";
  WriteImages(other);
  world.AddVolumeDrive('E');
  EXPECT_EQ(RunAutomaticMode(), EXIT_NOT_UPDATED);
  const auto boxes = host.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The job's box is owned by the hidden mode dialog and uses the error icon.
  EXPECT_EQ(boxes[0].owner, host.WindowsWithTemplate(IDD_AUTO).front());
  EXPECT_EQ(boxes[0].type, win::MB_ICONHAND | win::MB_OK);
  // The closing failure box uses the information icon.
  EXPECT_EQ(boxes[1].type, win::MB_ICONINFORMATION | win::MB_OK);
}

}  // namespace
}  // namespace hlx::ui_test
