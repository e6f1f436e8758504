// The poll after the main image against a drive that resets: while it is away its requests are refused
// at the transport (no sense at all) or answered "not ready, logical unit communication failure" by what
// stands in front of it, then it answers "not ready, offline", then it is back. Both count as "still
// restarting" within the bound; only an answer with another failing sense, or staying away past the
// bound, fails the update.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/reopening_volumes.h"
#include "tests/restart_faults.h"
#include "update_fixture.h"

namespace hlx::update_test {
namespace {

using test_support::AddFaultsAfterTheMainImage;
using test_support::AwayForCycles;
using test_support::UnreachableForCycles;

constexpr std::uint32_t IO_DEVICE = platform::PASSTHROUGH_ERROR_IO_DEVICE;
constexpr std::uint32_t GEN_FAILURE = platform::PASSTHROUGH_ERROR_GEN_FAILURE;
constexpr unsigned PASS_THROUGH_ATTEMPTS = 2;  // an I/O device error is tried once more
constexpr sim::Sense HARDWARE_ERROR{0x04, 0x44, 0x00};
constexpr sim::Sense POWER_ON_RESET{0x06, 0x29, 0x00};
// The drive itself reports that it cannot talk to a part of itself: broken, not restarting.
constexpr sim::Sense HARDWARE_COMMUNICATION_FAILURE{0x04, 0x08, 0x00};
constexpr std::size_t BOUND_CYCLES = DRIVE_RESTART_LIMIT / DRIVE_POLL_INTERVAL;

// The poll's commands as the trace shows them, without the target: command, outcome, sense.
const std::string TUR = "00 00 00 00 00 00 00 00 00 00 00 00 out 0";
const std::string INQUIRY = "12 00 00 00 30 00 00 00 00 00 00 00 in 48";
const std::string READ_INFO = "3c 02 f1 00 00 00 00 00 30 00 00 00 in 48";
const std::string TUR_REFUSED = TUR + " refused 00-00-00";
const std::string TUR_OFFLINE = TUR + " fail 02-04-12";
const std::string TUR_NO_MEDIUM = TUR + " fail 02-3a-00";
const std::string TUR_RESET = TUR + " fail 06-29-00";
const std::string TUR_UNREACHABLE = TUR + " fail 02-08-00";
const std::string INQUIRY_REFUSED = INQUIRY + " refused 00-00-00";
const std::string INQUIRY_OFFLINE = INQUIRY + " fail 02-04-12";
const std::string INQUIRY_BROKEN = INQUIRY + " fail 04-44-00";
const std::string INQUIRY_UNREACHABLE = INQUIRY + " fail 02-08-00";
const std::string INQUIRY_HARDWARE_COMMUNICATION = INQUIRY + " fail 04-08-00";
const std::string INQUIRY_OK = INQUIRY + " ok 00-00-00";
const std::string READ_INFO_OK = READ_INFO + " ok 00-00-00";
const std::string IDENTITY_OK = "12 00 00 00 fe 00 00 00 00 00 00 00 in 254 ok 00-00-00";

// Back again without a disc: TEST UNIT READY says so, INQUIRY answers, the state is read and the drive's
// identity proves the new firmware.
const std::vector<std::string> BACK = {TUR_NO_MEDIUM, INQUIRY_OK, READ_INFO_OK, IDENTITY_OK};

struct Stretch {
  std::size_t cycles;
  std::vector<std::string> commands;  // the commands of one cycle
};

struct PollCase {
  const char* name;
  std::vector<sim::Fault> faults;  // counted from the last block of the main image on
  unsigned busyPolls;
  std::vector<Stretch> polls;
  std::size_t sleeps;  // 10 ms each
  bool updated;
};
void PrintTo(const PollCase& test, std::ostream* out) { *out << test.name; }

std::vector<std::string> Expand(const std::vector<Stretch>& stretches) {
  std::vector<std::string> lines;
  for (const Stretch& stretch : stretches) {
    for (std::size_t cycle = 0; cycle < stretch.cycles; ++cycle) {
      lines.insert(lines.end(), stretch.commands.begin(), stretch.commands.end());
    }
  }
  return lines;
}

std::vector<sim::Fault> Joined(std::vector<sim::Fault> first, const std::vector<sim::Fault>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class RestartPollFixture : public UpdateFixture {
 protected:
  RestartPollFixture() { WriteDefaultImages(); }

  // The trace after the identity block that follows the main image, without the target.
  std::vector<std::string> PollLines() {
    const std::vector<std::string> lines = world.Trace().Lines();
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(" 3b 05 ff ") != std::string::npos) last = i;
    }
    std::vector<std::string> polls;
    for (std::size_t i = last + 1; i < lines.size(); ++i) polls.push_back(lines[i].substr(lines[i].find(' ') + 1));
    return polls;
  }
};

class RestartPollTest : public RestartPollFixture, public ::testing::WithParamInterface<PollCase> {};

TEST_P(RestartPollTest, RefusalsCountAsRestartingWithinTheBound) {
  const PollCase& test = GetParam();
  drive->SetBusyPolls(test.busyPolls);
  AddFaultsAfterTheMainImage(*drive, test.faults);

  EXPECT_EQ(RunFirmwareUpdate(owner), test.updated);

  const std::vector<std::string> polls = PollLines();
  const std::vector<std::string> expected = Expand(test.polls);
  ASSERT_EQ(polls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(polls[i], expected[i]) << "poll command " << i;
  EXPECT_EQ(clock.SleepCount(), test.sleeps);
  EXPECT_EQ(clock.SleptMs(), test.sleeps * static_cast<std::uint64_t>(DRIVE_POLL_INTERVAL.count()));
  EXPECT_TRUE(owner.Boxes().empty()) << "the owner reports the outcome; the poll shows nothing itself";
  if (test.updated) {
    EXPECT_EQ(drive->Revision(), "1.03");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, RestartPollTest,
    ::testing::Values(
        PollCase{"AwayForSomeCyclesThenOfflineThenBack", AwayForCycles(5), 2,
                 {{5, {TUR_REFUSED, INQUIRY_REFUSED}}, {2, {TUR_OFFLINE}}, {1, BACK}}, 8, true},
        // Each refused request is an I/O device error, tried once more by the transport.
        PollCase{"AwayWithIoDeviceErrors", AwayForCycles(3, IO_DEVICE, PASS_THROUGH_ATTEMPTS), 1,
                 {{3, {TUR_REFUSED, TUR_REFUSED, INQUIRY_REFUSED, INQUIRY_REFUSED}}, {1, {TUR_OFFLINE}}, {1, BACK}}, 5,
                 true},
        PollCase{"RefusedTestUnitReadyAndOfflineInquiry", {sim::RefuseNth(OP_TEST_UNIT_READY, 1, GEN_FAILURE, 2)}, 2,
                 {{2, {TUR_REFUSED, INQUIRY_OFFLINE}}, {1, BACK}}, 3, true},
        // The cycle's last word decides: an INQUIRY that never reached the drive says nothing against it.
        PollCase{"OtherSenseThenRefusedInquiry",
                 {sim::FailNth(OP_TEST_UNIT_READY, 1, POWER_ON_RESET), sim::RefuseNth(OP_INQUIRY, 1, GEN_FAILURE)}, 1,
                 {{1, {TUR_RESET, INQUIRY_REFUSED}}, {1, {TUR_OFFLINE}}, {1, BACK}}, 3, true},
        PollCase{"AwayThenAnswersWithAFailingSense",
                 Joined(AwayForCycles(2), {sim::FailNth(OP_INQUIRY, 3, HARDWARE_ERROR)}), 2,
                 {{2, {TUR_REFUSED, INQUIRY_REFUSED}}, {1, {TUR_OFFLINE}}, {1, {TUR_OFFLINE}},
                  {1, {TUR_NO_MEDIUM, INQUIRY_BROKEN}}},
                 4, false},
        PollCase{"RefusedThenAFailingSenseAtOnce",
                 {sim::RefuseNth(OP_TEST_UNIT_READY, 1, GEN_FAILURE), sim::FailNth(OP_INQUIRY, 1, HARDWARE_ERROR)}, 2,
                 {{1, {TUR_REFUSED, INQUIRY_BROKEN}}}, 0, false},
        PollCase{"AwayPastTheBound", AwayForCycles(BOUND_CYCLES + 1), 2, {{BOUND_CYCLES, {TUR_REFUSED, INQUIRY_REFUSED}}},
                 BOUND_CYCLES, false},
        // The kernel's SCSI target answers so for a drive whose back end does not answer in time.
        PollCase{"UnreachableForSomeCyclesThenOfflineThenBack", UnreachableForCycles(4), 2,
                 {{4, {TUR_UNREACHABLE, INQUIRY_UNREACHABLE}}, {2, {TUR_OFFLINE}}, {1, BACK}}, 7, true},
        PollCase{"UnreachableThenRefusedThenBack", Joined(UnreachableForCycles(2), AwayForCycles(3)), 0,
                 {{2, {TUR_UNREACHABLE, INQUIRY_UNREACHABLE}}, {1, {TUR_REFUSED, INQUIRY_REFUSED}}, {1, BACK}}, 4, true},
        PollCase{"UnreachablePastTheBound", UnreachableForCycles(BOUND_CYCLES + 1), 2,
                 {{BOUND_CYCLES, {TUR_UNREACHABLE, INQUIRY_UNREACHABLE}}}, BOUND_CYCLES, false},
        // The same failure with the hardware-error key comes from the drive itself: the update ends.
        PollCase{"UnreachableThenAHardwareCommunicationFailure",
                 Joined(UnreachableForCycles(1), {sim::FailNth(OP_INQUIRY, 2, HARDWARE_COMMUNICATION_FAILURE)}), 0,
                 {{1, {TUR_UNREACHABLE, INQUIRY_UNREACHABLE}}, {1, {TUR_NO_MEDIUM, INQUIRY_HARDWARE_COMMUNICATION}}}, 1,
                 false}),
    CaseName());

// Over ASPI the record keeps the sense of an older request when the layer refuses one, so a refusal must
// be told apart by the transport, never by that leftover sense.
using AspiRestartPollTest = RestartPollFixture;

TEST_F(AspiRestartPollTest, RefusedPollIsNotJudgedByTheSenseAnOlderRequestLeft) {
  constexpr std::uint8_t TARGET = 3;
  constexpr unsigned AWAY_CYCLES = 3;
  sim::SimDrive& target = world.AddAspiDrive(0, TARGET);
  ASSERT_TRUE(world.Aspi().Load());
  AccessMethod = ACCESS_ASPI;
  TargetAddress = ScsiAddress{0, TARGET, 0};
  // The first TEST UNIT READY of the update (its outcome does not matter) leaves a hardware error behind.
  target.AddFault(sim::FailNth(OP_TEST_UNIT_READY, 1, HARDWARE_ERROR));
  AddFaultsAfterTheMainImage(target, AwayForCycles(AWAY_CYCLES));

  EXPECT_TRUE(RunFirmwareUpdate(owner));

  const std::vector<std::string> polls = PollLines();
  const auto refused = std::count_if(polls.begin(), polls.end(),
                                     [](const std::string& line) { return line.find(" refused ") != std::string::npos; });
  EXPECT_EQ(refused, 2 * AWAY_CYCLES);
  EXPECT_EQ(target.Revision(), "1.03");
}

// A drive that leaves the system at its restart and comes back as a new device (re-enumerated): its old
// volume only answers "device not connected". Over volumes that open the letter again, the poll reaches
// the device that came back and the update ends as updated; over volumes that keep the dead handle, every
// poll fails until the bound, and an update that succeeded in the drive would be reported as failed.
class DriveLeavesAtRestartTest : public RestartPollFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(DriveLeavesAtRestartTest, VolumeIsOpenedAgainByItsLetterWithinTheBound) {
  constexpr char LETTER = 'F';
  constexpr unsigned REFUSED_OPENS = 4;
  constexpr unsigned BUSY_POLLS = 2;
  const bool reopening = GetParam();
  platform::ReopeningVolumes reopeningVolumes(world.Volumes());
  CloseDriveHandle();  // the fixture's drive, opened over the plain volumes
  if (reopening) platform::Seams().volumes = &reopeningVolumes;
  sim::DrivePlacement placement;
  placement.letter = LETTER;
  placement.leavesAtRestart = REFUSED_OPENS;
  sim::SimDrive& leaving = world.AddDrive({}, placement);
  leaving.SetBusyPolls(BUSY_POLLS);
  UseDrive(leaving, LETTER);

  EXPECT_EQ(RunFirmwareUpdate(owner), reopening);

  const std::vector<std::string> polls = PollLines();
  if (reopening) {
    // The first TEST UNIT READY meets the dead handle, and the four requests after it the letter that
    // refuses to open: two cycles of two requests, none traced (nothing reached the drive). The fifth
    // opens the letter and reaches the drive that came back.
    const std::size_t deadCycles = 2;
    EXPECT_EQ(polls, Expand({{BUSY_POLLS, {TUR_OFFLINE}}, {1, BACK}}));
    EXPECT_EQ(clock.SleepCount(), deadCycles + BUSY_POLLS + 1);
    EXPECT_EQ(leaving.Revision(), "1.03");
    EXPECT_EQ(world.Volumes().OpenVolumeCount(), 1) << "only the fresh volume is open";
  } else {
    EXPECT_TRUE(polls.empty()) << "no request on the dead handle ever reached the drive";
    EXPECT_EQ(clock.SleepCount(), BOUND_CYCLES);
  }
  CloseDriveHandle();
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Volumes, DriveLeavesAtRestartTest, ::testing::Bool(),
                         [](const auto& param) { return std::string(param.param ? "Reopening" : "KeepingTheDeadHandle"); });

}  // namespace
}  // namespace hlx::update_test
