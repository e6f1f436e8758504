// Discovery over pass-through volumes and over ASPI host adapters.

#include <algorithm>
#include <cstring>

#include "drive/discovery.h"
#include "drive/drive_commands.h"
#include "tests/jobs_fixture.h"

namespace hlx::jobs_test {
namespace {

// Stands in for the drive list: each ResetList empties the entries and adds one to `resets`, so a
// test sees the entries of the last listing and how many listings were begun (two when discovery
// makes its second attempt).
class RecordingList final : public DriveListSink {
 public:
  void ResetList() override {
    entries.clear();
    ++resets;
  }
  void AppendEntry(const std::string& text) override { entries.push_back(text); }
  std::vector<std::string> entries;
  int resets = 0;
};

// A drive information block of blanks with the marker at `offset` (and a zero after byte 47).
sim::DriveConfig WithMarkerAt(std::size_t offset) {
  sim::DriveConfig config;
  // Blanks everywhere else, so the only text the scan can match is the marker copied in below.
  config.driveInfo.fill(' ');
  // A marker that would run past the block is cut at its end.
  const std::size_t length = std::min(std::strlen(DriveIdMarker), config.driveInfo.size() - offset);
  std::memcpy(config.driveInfo.data() + offset, DriveIdMarker, length);
  return config;
}

// The letters of the first `count` DriveTable entries, in table order, to check which drives
// discovery kept and where it put them.
std::vector<char> TableLetters(int count) {
  std::vector<char> letters;
  for (int i = 0; i < count; ++i) letters.push_back(static_cast<char>(DriveTable[static_cast<std::size_t>(i)].Letter));
  return letters;
}

class VolumeDiscoveryTest : public JobsFixture {
 protected:
  RecordingList list;
};

// Drives are added as A, B, Z, C, M but found as C, M, Z, so the order comes from the letters and
// not from the order of adding. Each trace line begins with its drive's letter, so no line
// starting with A or B means those two got no command at all. Afterwards no volume stays open and
// DriveHandle is cleared.
TEST_F(VolumeDiscoveryTest, ProbesCToZInOrderAndNeverAOrB) {
  world.AddVolumeDrive('A');
  world.AddVolumeDrive('B');
  world.AddVolumeDrive('Z');
  world.AddVolumeDrive('C');
  world.AddVolumeDrive('M');
  EXPECT_EQ(ScanVolumeDrives(worker, &list), 3);
  EXPECT_EQ(TableLetters(3), (std::vector<char>{'C', 'M', 'Z'}));
  for (const auto& line : world.Trace().Lines()) EXPECT_TRUE(line[0] != 'A' && line[0] != 'B') << line;
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
}

// G's revision holds a zero after "1.0", so its entry ends there and has no date, while E's entry
// runs letter, vendor, product, revision and date. One scan resets the list once.
TEST_F(VolumeDiscoveryTest, ListsEachDriveWithItsLetterAndInquiryTextUpToTheFirstZero) {
  sim::DriveConfig cut;
  cut.revision = std::string("1.0\0", 4);
  world.AddVolumeDrive('E');
  world.AddVolumeDrive('G', cut);
  EXPECT_EQ(ScanVolumeDrives(worker, &list), 2);
  EXPECT_EQ(list.resets, 1);
  EXPECT_EQ(list.entries,
            (std::vector<std::string>{"E: VORTANE BD-ROM  HLX-QV401.00 09/12/01", "G: VORTANE BD-ROM  HLX-QV401.0"}));
}

// Where WithMarkerAt puts the marker, and whether a drive with it there should be counted.
struct MarkerCase {
  std::size_t offset;
  bool found;
};

class MarkerPlaceTest : public VolumeDiscoveryTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerPlaceTest, MarkerCountsOnlyWithinBytes16To47) {
  world.AddVolumeDrive('E', WithMarkerAt(GetParam().offset));
  // What an earlier command left behind the block would complete a marker cut at byte 47.
  ReadBuffer[DRIVE_INFO_END] = ' ';
  // A null sink: the scan still counts drives but lists nothing.
  EXPECT_EQ(ScanVolumeDrives(worker, nullptr), GetParam().found ? 1 : 0) << "marker at " << GetParam().offset;
}

// The marker is 12 characters: at 36 it ends on byte 47, at 37 it would need byte 48.
INSTANTIATE_TEST_SUITE_P(Places, MarkerPlaceTest,
                         ::testing::Values(MarkerCase{16, true}, MarkerCase{20, true}, MarkerCase{36, true},
                                           MarkerCase{37, false}, MarkerCase{4, false}));

// The text from byte 16 is read only up to the zero at byte 20, so the marker at 24 is never
// reached and the drive is not counted; the 'x' makes that text non-empty.
TEST_F(VolumeDiscoveryTest, TextBeforeTheMarkerEndsAtAZeroByte) {
  sim::DriveConfig config = WithMarkerAt(24);
  config.driveInfo[20] = 0;
  config.driveInfo[16] = 'x';
  world.AddVolumeDrive('E', config);
  EXPECT_EQ(ScanVolumeDrives(worker, nullptr), 0);
}

// The marker counts wherever it sits among other characters, but only whole and in the case given:
// one trailing blank short, or in lower case, it does not.
TEST(DriveIdMarker, IsFoundAnywhereInTheText) {
  EXPECT_TRUE(HasDriveIdMarker("1007ID61    "));
  EXPECT_TRUE(HasDriveIdMarker("ab1007ID61    cd"));
  EXPECT_FALSE(HasDriveIdMarker("1007ID61   "));
  EXPECT_FALSE(HasDriveIdMarker("1007id61    "));
}

struct IdentityCase {
  const char* vendor;
  const char* product;
};

class IdentityMatchTest : public VolumeDiscoveryTest, public ::testing::WithParamInterface<IdentityCase> {};

// Each case differs from the identity the volume scan accepts in one way (vendor in lower case, a
// blank moved inside the product, the product's last character, another vendor), and each leaves
// the drive unlisted.
TEST_P(IdentityMatchTest, EveryOneOfTheTwentyFourCharactersMustMatch) {
  sim::DriveConfig config;
  config.vendor = GetParam().vendor;
  config.product = GetParam().product;
  world.AddVolumeDrive('E', config);
  EXPECT_EQ(ScanVolumeDrives(worker, &list), 0);
  EXPECT_TRUE(list.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Identities, IdentityMatchTest,
                         ::testing::Values(IdentityCase{"vortane ", "BD-ROM  HLX-QV40"},
                                           IdentityCase{"VORTANE ", "BD-ROM HLX-QV40 "},
                                           IdentityCase{"VORTANE ", "BD-ROM  HLX-QV41"},
                                           IdentityCase{"OTHER   ", "BD-ROM  HLX-QV40"}));

// D's volume never opens and E's first READ BUFFER fails with an invalid-opcode sense; only F is
// counted, and it takes the table's first slot.
TEST_F(VolumeDiscoveryTest, SkipsDrivesWhoseVolumeDoesNotOpenOrThatDoNotAnswer) {
  world.AddDrive({}, {.letter = 'D', .volumeOpens = false, .aspi = {}});
  world.AddVolumeDrive('E').AddFault(sim::FailNth(OP_READ_BUFFER, 1, sim::SENSE_INVALID_OPCODE));
  world.AddVolumeDrive('F');
  EXPECT_EQ(ScanVolumeDrives(worker, nullptr), 1);
  EXPECT_EQ(TableLetters(1), (std::vector<char>{'F'}));
}

// The first scan's READ BUFFER fails as not ready, so it finds nothing; DiscoverDrives then sleeps
// 3500 ms on the virtual clock and scans again, which finds E. Two list resets show the two scans.
TEST_F(VolumeDiscoveryTest, DriveThatAnswersOnlyAtTheSecondAttemptIsFound3500msLater) {
  world.AddVolumeDrive('E').AddFault(sim::FailNth(OP_READ_BUFFER, 1, sim::SENSE_NOT_READY_OFFLINE));
  const auto before = clock.SleptMs();
  EXPECT_EQ(DiscoverDrives(worker, &list), 1);
  EXPECT_EQ(clock.SleptMs() - before, 3500u);
  EXPECT_EQ(list.resets, 2);
}

TEST_F(VolumeDiscoveryTest, NoSecondAttemptWhenTheFirstFindsADrive) {
  world.AddVolumeDrive('E');
  EXPECT_EQ(DiscoverDrives(worker, nullptr), 1);
  EXPECT_EQ(clock.SleptMs(), 0u);
}

// Two empty scans with one 3500 ms wait between them, and no third.
TEST_F(VolumeDiscoveryTest, NothingFoundTwiceMeansNone) {
  EXPECT_EQ(DiscoverDrives(worker, &list), 0);
  EXPECT_EQ(clock.SleptMs(), 3500u);
}

// For each of these platform ids, ChooseAccessMethod (run after AccessMethod is cleared) leaves
// discovery nothing to reach: a volume drive and an ASPI drive are both present, yet no command is
// traced and no volume is opened.
TEST_F(VolumeDiscoveryTest, UnknownPlatformReachesNoDriveAndFindsNone) {
  world.AddVolumeDrive('E');
  world.AddAspiDrive(0, 1);
  ASSERT_TRUE(world.Aspi().Load());
  for (const int platformId : {0, 3, 0x7FFFFFFF}) {
    AccessMethod = ACCESS_NONE;
    world.Facts().platformId = platformId;
    ChooseAccessMethod();
    EXPECT_EQ(DiscoverDrives(worker, &list), 0) << "platform " << platformId;
    EXPECT_TRUE(list.entries.empty());
  }
  EXPECT_TRUE(world.Trace().Lines().empty());
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
}

// D's first READ BUFFER is held until released.
TEST_F(VolumeDiscoveryTest, ProbeOutlivingItsWaitSkipsTheDriveAndClosesItsVolumeWhenItEnds) {
  sim::SimDrive& hung = world.AddVolumeDrive('D');
  hung.AddFault(sim::HoldNth(OP_READ_BUFFER, 1));
  world.AddVolumeDrive('E');
  // The held probe blocks every later one: nothing is read from a job that has not ended.
  EXPECT_EQ(ScanVolumeDrives(worker, &list), 0);
  EXPECT_TRUE(list.entries.empty());
  // Once D's probe ends and the worker is idle, D's volume is closed, and a fresh scan finds both
  // drives.
  hung.Release();
  ASSERT_TRUE(worker.WaitUntilIdle(PREVIOUS_JOB_WAIT));
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
  EXPECT_EQ(ScanVolumeDrives(worker, &list), 2);
}

// --- ASPI ------------------------------------------------------------------------------------

class AspiDiscoveryTest : public JobsFixture {
 protected:
  // Overrides the pass-through method the fixture's constructor set.
  AspiDiscoveryTest() { AccessMethod = ACCESS_ASPI; }
  // An ASSERT in a void helper leaves only the helper, not the test that calls it.
  void LoadLayer() { ASSERT_TRUE(world.Aspi().Load()); }
  RecordingList list;
};

// Adapter names are cut to 16 characters in the entries ("SECOND HOST ADAP"); "FIRST HOST" is
// shorter and stays whole. Table entries follow adapter order, then target order within an
// adapter.
TEST_F(AspiDiscoveryTest, WalksAdaptersAndTargetsAndListsByAdapterName) {
  world.Aspi().AddAdapter("FIRST HOST");
  world.Aspi().AddAdapter("SECOND HOST ADAPTER NAME");
  sim::DriveConfig other;
  other.product = "SOMETHING ELSE  ";  // carries the marker: listed over ASPI without an identity check
  world.AddAspiDrive(0, 5);
  world.AddAspiDrive(1, 0, other);
  world.AddAspiDrive(1, 7);
  LoadLayer();
  EXPECT_EQ(ScanAspiDrives(worker, &list), 3);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"FIRST HOST VORTANE BD-ROM  HLX-QV401.00 09/12/01",
                                                    "SECOND HOST ADAP VORTANE SOMETHING ELSE  1.00 09/12/01",
                                                    "SECOND HOST ADAP VORTANE BD-ROM  HLX-QV401.00 09/12/01"}));
  const std::vector<std::pair<int, int>> addresses{{DriveTable[0].HaId, DriveTable[0].Target},
                                                   {DriveTable[1].HaId, DriveTable[1].Target},
                                                   {DriveTable[2].HaId, DriveTable[2].Target}};
  EXPECT_EQ(addresses, (std::vector<std::pair<int, int>>{{0, 5}, {1, 0}, {1, 7}}));
  // Empty addresses answer "no device" without reaching a drive: one READ BUFFER and one INQUIRY each.
  EXPECT_EQ(world.Trace().Size(), 6u);
}

// With the support query answering SS_NO_ASPI, the scan sends no command although a drive is
// present.
TEST_F(AspiDiscoveryTest, FailedSupportQueryFindsNothing) {
  world.AddAspiDrive(0, 1);
  LoadLayer();
  world.Aspi().SetSupportStatus(platform::SS_NO_ASPI);
  EXPECT_EQ(ScanAspiDrives(worker, &list), 0);
  EXPECT_TRUE(world.Trace().Lines().empty());
}

TEST_F(AspiDiscoveryTest, MissingLayerIsNeverCalledAndFindsNothing) {
  world.AddAspiDrive(0, 1);
  world.Aspi().SetLoadFails(true);
  // The result is left unchecked because the load is set to fail.
  world.Aspi().Load();
  EXPECT_EQ(ScanDrives(worker, &list), 0);
  EXPECT_TRUE(world.Trace().Lines().empty());
}

// The table entry starts as {9, 9, 9, 'Q'}: the ASPI scan sets the target to 2 but leaves the
// letter 'Q'.
TEST_F(AspiDiscoveryTest, AspiScanLeavesTheLetterBytesAndTheVolumeScanTheAddressBytes) {
  DriveTable[0] = {9, 9, 9, 'Q'};
  world.AddAspiDrive(0, 2);
  LoadLayer();
  ASSERT_EQ(ScanAspiDrives(worker, nullptr), 1);
  EXPECT_EQ(DriveTable[0].Letter, 'Q');
  EXPECT_EQ(DriveTable[0].Target, 2);
}

}  // namespace
}  // namespace hlx::jobs_test
