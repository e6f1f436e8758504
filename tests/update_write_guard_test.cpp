// The stretch of the update that nothing may interrupt: it opens after the tray is open and before the
// first firmware write, holds the drive's volume for this program alone, closes after the last command of
// the update however the update ends, and never opens in a program that is being ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/recording_interruptions.h"
#include "update_fixture.h"

namespace hlx::update_test {
namespace {

using platform::fake::RecordingInterruptions;
using Mark = RecordingInterruptions::Mark;

constexpr sim::Sense HARDWARE_ERROR{0x04, 0x44, 0x00};
constexpr sim::Sense WRITE_ERROR{0x03, 0x0C, 0x00};
constexpr std::uint8_t WRITE_BUFFER = 0x3B;
// The header check's state read, two TEST UNIT READY and the eject come before the stretch.
constexpr std::size_t COMMANDS_BEFORE_THE_STRETCH = 4;

// The simulated volumes, with each exclusive hold noted at the position the trace has reached; the hold
// can be refused as a drive that another program holds would refuse it.
class HoldRecordingVolumes final : public platform::PassThroughVolumes {
 public:
  HoldRecordingVolumes(platform::PassThroughVolumes& real, std::function<std::size_t()> position)
      : real_(real), position_(std::move(position)) {}

  platform::VolumeRef Open(char letter) override { return real_.Open(letter); }
  void Close(platform::VolumeRef volume) override { real_.Close(volume); }
  std::uint32_t Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) override {
    return real_.Execute(volume, block);
  }
  bool HoldExclusive(platform::VolumeRef volume) override {
    holds.emplace_back(volume, position_());
    return !refuseHold;
  }

  std::vector<std::pair<platform::VolumeRef, std::size_t>> holds;
  bool refuseHold = false;

 private:
  platform::PassThroughVolumes& real_;
  std::function<std::size_t()> position_;
};

class WriteGuardTest : public UpdateFixture {
 protected:
  WriteGuardTest() {
    WriteDefaultImages();
    interruptions.position = [this] { return Sent(); };
    platform::Platform seams = platform::Seams();
    seams.volumes = &volumes;
    seams.interruptions = &interruptions;
    scoped_ = std::make_unique<platform::ScopedSeams>(seams);
  }

  std::size_t Sent() { return world.Trace().Lines().size(); }
  std::vector<Mark> Marks() const {
    std::vector<Mark> marks;
    for (const auto& event : interruptions.Events()) marks.push_back(event.mark);
    return marks;
  }
  // The update stopped after the eject: no WRITE BUFFER, and nothing for the owner to show.
  void ExpectNothingWritten() {
    EXPECT_EQ(FirstWrite(), Sent());
    EXPECT_EQ(Sent(), COMMANDS_BEFORE_THE_STRETCH);
    EXPECT_TRUE(owner.Boxes().empty());
  }
  // Index of the first WRITE BUFFER in the trace; the trace's length when none was sent.
  std::size_t FirstWrite() {
    const std::vector<std::string> commands = TracedCommands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].rfind("3b ", 0) == 0) return i;
    }
    return commands.size();
  }

  RecordingInterruptions interruptions;
  HoldRecordingVolumes volumes{world.Volumes(), [this] { return Sent(); }};

 private:
  std::unique_ptr<platform::ScopedSeams> scoped_;
};

TEST_F(WriteGuardTest, TheStretchHoldsTheDriveFromBeforeTheFirstWriteToTheLastCommand) {
  const platform::VolumeRef volume = DriveHandle;
  ASSERT_TRUE(RunFirmwareUpdate(owner));

  const auto events = interruptions.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].mark, Mark::Begin);
  EXPECT_EQ(events[0].position, COMMANDS_BEFORE_THE_STRETCH);
  EXPECT_LE(events[0].position, FirstWrite());
  EXPECT_EQ(events[1].mark, Mark::End);
  EXPECT_EQ(events[1].position, Sent());  // after the poll and the last state read

  ASSERT_EQ(volumes.holds.size(), 1u);
  EXPECT_EQ(volumes.holds[0].first, volume);
  EXPECT_EQ(volumes.holds[0].second, COMMANDS_BEFORE_THE_STRETCH);
}

struct EndCase {
  const char* name;
  std::vector<sim::Fault> faults;
};
void PrintTo(const EndCase& test, std::ostream* out) { *out << test.name; }

class StretchEndTest : public WriteGuardTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StretchEndTest, AFailedUpdateClosesTheStretchAfterItsLastCommand) {
  for (const sim::Fault& fault : GetParam().faults) drive->AddFault(fault);
  EXPECT_FALSE(RunFirmwareUpdate(owner));

  ASSERT_EQ(Marks(), (std::vector<Mark>{Mark::Begin, Mark::End}));
  EXPECT_EQ(interruptions.Events()[1].position, Sent());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StretchEndTest,
    ::testing::Values(EndCase{"StateBeforeTheLoader", {sim::FailNth(0x3C, 2, HARDWARE_ERROR, 0xF1)}},
                      EndCase{"LoaderBlock", {sim::FailNth(WRITE_BUFFER, 1, WRITE_ERROR, 0xFE)}},
                      EndCase{"MainBlockInTheMiddle", {sim::FailNth(WRITE_BUFFER, 4000, WRITE_ERROR, 0xF0)}},
                      EndCase{"PollCycle",
                              {sim::FailNth(0x00, 3, HARDWARE_ERROR), sim::FailNth(0x12, 1, HARDWARE_ERROR)}}),
    CaseName());

TEST_F(WriteGuardTest, AProgramThatIsBeingEndedWritesNothingAndAsksForNoHold) {
  interruptions.RequestEnd();
  EXPECT_FALSE(RunFirmwareUpdate(owner));

  ExpectNothingWritten();
  EXPECT_EQ(Marks(), std::vector<Mark>{Mark::Refused});
  EXPECT_TRUE(volumes.holds.empty());
  EXPECT_TRUE(owner.Posts().empty());
}

TEST_F(WriteGuardTest, ADriveThatAnotherProgramHoldsGetsNoFirmware) {
  volumes.refuseHold = true;
  EXPECT_FALSE(RunFirmwareUpdate(owner));

  ExpectNothingWritten();
  EXPECT_EQ(Marks(), (std::vector<Mark>{Mark::Begin, Mark::End}));
}

TEST_F(WriteGuardTest, AnUpdateThatStopsBeforeTheTrayIsOpenNeverOpensTheStretch) {
  std::filesystem::remove(LoaderImagePath);
  EXPECT_FALSE(RunFirmwareUpdate(owner));
  drive->AddFault(sim::FailNth(0x1B, 1, sim::SENSE_INVALID_FIELD_IN_CDB));
  WriteDefaultImages();
  EXPECT_FALSE(RunFirmwareUpdate(owner));

  EXPECT_TRUE(Marks().empty());
  EXPECT_TRUE(volumes.holds.empty());
}

}  // namespace
}  // namespace hlx::update_test
