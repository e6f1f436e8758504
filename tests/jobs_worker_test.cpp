// The job worker: the job table, the disc check, and the rule that keeps the shared records sound when
// a job outlives its requester's wait.

#include <cstring>

#include "drive/drive_commands.h"
#include "tests/jobs_fixture.h"

namespace hlx::jobs_test {
namespace {

using sim::FailNth;
using sim::HoldNth;
using Post = std::pair<std::uintptr_t, std::intptr_t>;

// Each test's drive sits at this letter.
constexpr char LETTER = 'E';
constexpr sim::Sense OTHER_SENSE{0x02, 0x04, 0x01};  // becoming ready: not "no medium"
constexpr sim::Sense NO_MEDIUM = sim::SENSE_MEDIUM_NOT_PRESENT;
// A code the job table does not handle: it sends nothing and posts only JOB_RESULT_NONE with
// JOB_END.
constexpr std::uint32_t UNKNOWN_JOB = 1;

class JobTableTest : public JobsFixture {};

TEST_F(JobTableTest, UnknownCodeSendsNothingAndPostsNoneAsFinal) {
  world.AddVolumeDrive(LETTER);
  ASSERT_TRUE(RunJob(UNKNOWN_JOB, LETTER));
  EXPECT_TRUE(world.Trace().Lines().empty());
  EXPECT_EQ(owner.Posts(), (std::vector<Post>{{JOB_RESULT_NONE, JOB_END}}));
}

// The buffer is filled with 0xA5 before the job, and the INQUIRY fails; the result still holds
// IDENTITY_COPY_SIZE bytes of it (first and last are 0xA5), only with identityValid false.
TEST_F(JobTableTest, IdentityJobCopiesTheBufferEvenAfterAFailedInquiry) {
  world.AddVolumeDrive(LETTER).AddFault(FailNth(OP_INQUIRY, 1, OTHER_SENSE));
  std::memset(ReadBuffer, 0xA5, IDENTITY_COPY_SIZE);
  ASSERT_TRUE(RunJob(JOB_READ_IDENTITY, LETTER));
  const JobResult result = *worker.WaitedResult();
  EXPECT_FALSE(result.identityValid);
  EXPECT_EQ(result.identity[0], 0xA5);
  EXPECT_EQ(result.identity[IDENTITY_COPY_SIZE - 1], 0xA5);
  EXPECT_EQ(owner.Posts(), (std::vector<Post>{{JOB_RESULT_IDENTITY, JOB_END}}));
}

// Bytes 8 to 31 of the copy are the drive's vendor and product, and one INQUIRY is the only
// command sent.
TEST_F(JobTableTest, IdentityJobCopiesTheDrivesInquiryData) {
  world.AddVolumeDrive(LETTER);
  ASSERT_TRUE(RunJob(JOB_READ_IDENTITY, LETTER));
  const JobResult result = *worker.WaitedResult();
  EXPECT_TRUE(result.identityValid);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.identity.data()) + 8, 24), "VORTANE BD-ROM  HLX-QV40");
  EXPECT_EQ(TracedOpcodes(), (std::vector<std::string>{"12"}));
}

// The two scan jobs send one command each, 3c then 12, post nothing, and leave DriveHandle set
// after each.
TEST_F(JobTableTest, DiscoveryJobsPostNothingAndLeaveTheVolumeOpen) {
  world.AddVolumeDrive(LETTER);
  for (std::uint32_t code : {JOB_SCAN_DRIVE_INFO, JOB_SCAN_INQUIRY}) {
    ASSERT_TRUE(RunJob(code, LETTER));
    EXPECT_NE(DriveHandle, platform::NO_VOLUME);
  }
  EXPECT_TRUE(owner.Posts().empty());
  EXPECT_EQ(TracedOpcodes(), (std::vector<std::string>{"3c", "12"}));
}

// StartDriveJobForLetter fails when the volume does not open, and no handle or post is left
// behind.
TEST_F(JobTableTest, VolumeThatDoesNotOpenStartsNoJob) {
  world.AddDrive({}, {.letter = LETTER, .volumeOpens = false, .aspi = {}});
  EXPECT_FALSE(worker.StartDriveJobForLetter(JobFor(JOB_READ_IDENTITY, LETTER), true));
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
  EXPECT_TRUE(owner.Posts().empty());
}

// --- the disc check ---------------------------------------------------------------------------

struct DiscCase {
  const char* name;
  bool medium;
  std::vector<sim::Fault> faults;
  // Compared with 1: 1 means the check decided a disc is there, 0 that it is not.
  int discPresent;
  std::vector<std::string> commands;  // operation codes sent, in order
};

// The order of commands when no step reports "no medium": 51 and 52 twice, then 43, 00, 4a; a step
// that does report it ends the list there.
const std::vector<std::string> FULL_CHECK{"51", "52", "51", "52", "43", "00", "4a"};

std::vector<DiscCase> DiscCases() {
  // Without a medium every disc command fails with "no medium"; with faults of another sense the
  // check goes on to the next step.
  const std::vector<sim::Fault> laterStepsOtherSense{FailNth(OP_READ_DISC_INFO, 2, OTHER_SENSE),
                                                     FailNth(OP_READ_TRACK_INFO, 2, OTHER_SENSE),
                                                     FailNth(OP_READ_TOC, 1, OTHER_SENSE),
                                                     FailNth(OP_TEST_UNIT_READY, 1, OTHER_SENSE)};
  // Takes the list by value and returns it with one more fault, so laterStepsOtherSense stays the
  // same for the cases after.
  auto plus = [](std::vector<sim::Fault> faults, sim::Fault more) {
    faults.push_back(more);
    return faults;
  };
  return {
      {"DiscInTheDrive", true, {}, 1, FULL_CHECK},
      {"NoMediumAtDiscInformation", false, {}, 0, {"51", "52", "51"}},
      {"NoMediumAtTrackInformation", true, {FailNth(OP_READ_TRACK_INFO, 2, NO_MEDIUM)}, 0, {"51", "52", "51", "52"}},
      {"NoMediumAtToc", true, {FailNth(OP_READ_TOC, 1, NO_MEDIUM)}, 0, {"51", "52", "51", "52", "43"}},
      {"NoMediumAtTestUnitReady", true, {FailNth(OP_TEST_UNIT_READY, 1, NO_MEDIUM)}, 0, {"51", "52", "51", "52", "43", "00"}},
      {"EventStatusSaysNoMedium", false, laterStepsOtherSense, 0, FULL_CHECK},
      {"EventStatusFails", false, plus(laterStepsOtherSense, FailNth(OP_GET_EVENT_STATUS, 1, OTHER_SENSE)), 1, FULL_CHECK},
      {"EveryCommandFailsWithAnotherSense", true,
       plus(plus(laterStepsOtherSense, FailNth(OP_GET_EVENT_STATUS, 1, OTHER_SENSE)), FailNth(OP_READ_DISC_INFO, 1, OTHER_SENSE)),
       1, FULL_CHECK},
  };
}

class DiscCheckTest : public JobsFixture, public ::testing::WithParamInterface<DiscCase> {};

// Without a medium, the check stops at its third command, the second 51: the first 51 and 52
// decide nothing. In EventStatusSaysNoMedium every later step fails with another sense, so all
// seven commands go out and the last one alone decides "no disc"; when that one fails too, the
// disc counts as present.
TEST_P(DiscCheckTest, DecidesFromTheFirstCheckThatShowsNoMedium) {
  const DiscCase& c = GetParam();
  sim::DriveConfig config;
  config.medium = c.medium;
  config.faults = c.faults;
  world.AddVolumeDrive(LETTER, config);
  ASSERT_TRUE(RunJob(JOB_DISC_CHECK, LETTER));
  EXPECT_EQ(worker.WaitedResult()->discPresent, c.discPresent == 1);
  EXPECT_EQ(TracedOpcodes(), c.commands);
  EXPECT_EQ(owner.Posts(), (std::vector<Post>{{JOB_RESULT_NONE, JOB_END}}));
}

// Each instance is named by its case's name field.
INSTANTIATE_TEST_SUITE_P(Steps, DiscCheckTest, ::testing::ValuesIn(DiscCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// --- one worker at a time, and jobs that outlive their wait -------------------------------------

class WorkerProtocolTest : public JobsFixture {};

// Its READ BUFFER is held, so RunJob returns false once the virtual clock has moved on by at least
// JOB_WAIT_TIMEOUT, and the worker stays busy.
TEST_F(WorkerProtocolTest, JobOutlivingItsWaitIsNotReadAndItsVolumeIsClosedOnlyWhenItEnds) {
  sim::SimDrive& drive = world.AddVolumeDrive(LETTER);
  drive.AddFault(HoldNth(OP_READ_BUFFER, 1));
  const auto before = clock.NowMs();
  EXPECT_FALSE(RunJob(JOB_SCAN_DRIVE_INFO, LETTER));
  EXPECT_GE(clock.NowMs() - before, static_cast<std::uint64_t>(JOB_WAIT_TIMEOUT.count()));
  EXPECT_TRUE(worker.IsBusy());

  // The requester gives the volume up, but it stays open under the running request...
  worker.CloseDriveHandle();
  EXPECT_NE(DriveHandle, platform::NO_VOLUME);
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 1);
  // ... and no second job starts while the first still runs.
  EXPECT_FALSE(worker.StartDriveJobForLetter(JobFor(UNKNOWN_JOB, LETTER), true));
  EXPECT_TRUE(owner.Posts().empty());

  drive.Release();
  ASSERT_TRUE(worker.WaitUntilIdle(PREVIOUS_JOB_WAIT));
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
}

// RunJob does not hand the worker the job's JOB_END, so that message is still due when the next
// job starts.
TEST_F(WorkerProtocolTest, LateFinalMessageDoesNotCloseTheVolumeOfTheJobThatRunsNow) {
  sim::SimDrive& drive = world.AddVolumeDrive(LETTER);
  ASSERT_TRUE(RunJob(UNKNOWN_JOB, LETTER));  // its final message is still to be handled
  drive.AddFault(HoldNth(OP_INQUIRY, 1));
  ASSERT_TRUE(worker.StartDriveJobForLetter(JobFor(JOB_READ_IDENTITY, LETTER), false));
  // The INQUIRY must be held before the late message is handled, so the identity job is running at
  // that moment.
  ASSERT_TRUE(drive.WaitUntilHolding(std::chrono::seconds(10)));

  worker.OnJobDone(JOB_END);  // the earlier job's final message arrives now
  EXPECT_NE(DriveHandle, platform::NO_VOLUME);

  drive.Release();
  ASSERT_TRUE(worker.WaitUntilIdle(PREVIOUS_JOB_WAIT));
  worker.OnJobDone(JOB_END);  // the identity job's own final message
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
  EXPECT_EQ(owner.Posts(), (std::vector<Post>{{JOB_RESULT_NONE, JOB_END}, {JOB_RESULT_IDENTITY, JOB_END}}));
}

// JOB_INTERIM leaves the volume open; only JOB_END closes it.
TEST_F(WorkerProtocolTest, InterimMessageNeverClosesTheVolume) {
  world.AddVolumeDrive(LETTER);
  ASSERT_TRUE(RunJob(JOB_SCAN_INQUIRY, LETTER));
  worker.OnJobDone(JOB_INTERIM);
  EXPECT_NE(DriveHandle, platform::NO_VOLUME);
  worker.OnJobDone(JOB_END);
  EXPECT_EQ(DriveHandle, platform::NO_VOLUME);
}

// After the job for E, the job for 'F' runs on the volume still open for E: its trace line begins
// with E, not F.
TEST_F(WorkerProtocolTest, OpenVolumeIsReusedWhateverLetterItWasOpenedFor) {
  world.AddVolumeDrive(LETTER);
  world.AddVolumeDrive('F');
  ASSERT_TRUE(RunJob(JOB_SCAN_INQUIRY, LETTER));
  ASSERT_TRUE(RunJob(JOB_SCAN_INQUIRY, 'F'));
  const auto lines = world.Trace().Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].front(), LETTER);
}

}  // namespace
}  // namespace hlx::jobs_test
