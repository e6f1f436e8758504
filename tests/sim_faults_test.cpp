// Faults on request: failing the n-th matching command, refusing attempts at the transport, and holding
// a request until the test releases it.

#include <thread>

#include "platform/clock.h"
#include "platform/fake/virtual_clock.h"
#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

// Sense key, code and qualifier that these tests inject through a fault and then expect back from
// SenseTriple unchanged.
constexpr Sense MEDIUM_ERROR{0x03, 0x0C, 0x00};

class SimFaultsTest : public ::testing::Test {
 protected:
  // Sends one MAIN_BLOCK of the main buffer at block index `index`, so index 2 goes to offset 2 *
  // 256 = 512; the drive expects main blocks in order, so the tests send indices 0, 1, 2.
  Reply MainBlock(PassThroughClient& client, std::uint32_t index) {
    return client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, index * MAIN_BLOCK, MAIN_BLOCK), bytes.data(), MAIN_BLOCK);
  }
  // Always offset 0 of the loader buffer; it only serves to put a WRITE BUFFER for another buffer
  // between the main-buffer writes.
  Reply LoaderBlock(PassThroughClient& client) {
    return client.Out(WriteBufferCdb(SIM_BUFFER_LOADER, 0, MAIN_BLOCK), bytes.data(), MAIN_BLOCK);
  }

  SimWorld world;
  // Only the length matters to these tests, not the contents.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(MAIN_BLOCK, 0x11);
};

TEST_F(SimFaultsTest, FailsTheNthMatchingCommandOnlyCountingItsBuffer) {
  SimDrive& drive = world.AddVolumeDrive('E');
  // Only WRITE BUFFER commands to SIM_BUFFER_MAIN are counted, so the third main block fails even
  // though the loader write comes between.
  drive.AddFault(FailNth(SIM_OP_WRITE_BUFFER, 3, MEDIUM_ERROR, SIM_BUFFER_MAIN));
  PassThroughClient client(world.Volumes(), 'E');
  EXPECT_TRUE(MainBlock(client, 0).Good());
  EXPECT_TRUE(LoaderBlock(client).Good()) << "another buffer does not count";
  EXPECT_TRUE(MainBlock(client, 1).Good());
  const Reply third = MainBlock(client, 2);
  EXPECT_EQ(third.status, SCSI_STATUS_CHECK_CONDITION);
  EXPECT_EQ(third.SenseTriple(), MEDIUM_ERROR);
  // Only blocks 0 and 1 were kept: 2 * 256 = 512 bytes.
  EXPECT_EQ(drive.ReceivedMain().size(), 2 * MAIN_BLOCK) << "a failed block is not taken";
  // The fault fires once, and because the failed block was not taken, the same offset is still the
  // next one the drive accepts.
  EXPECT_TRUE(MainBlock(client, 2).Good());
}

TEST_F(SimFaultsTest, BufferIdMattersOnlyForTheBufferCommands) {
  SimDrive& drive = world.AddVolumeDrive('E');
  // TEST UNIT READY carries no buffer field, so the buffer given here is ignored and the second
  // TEST UNIT READY still fails.
  drive.AddFault(FailNth(SIM_OP_TEST_UNIT_READY, 2, MEDIUM_ERROR, SIM_BUFFER_MAIN));
  // With a medium present, the TEST UNIT READY commands the fault does not hit are expected to
  // answer good.
  drive.SetMedium(true);
  PassThroughClient client(world.Volumes(), 'E');
  EXPECT_TRUE(client.NoData(TestUnitReadyCdb()).Good());
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).SenseTriple(), MEDIUM_ERROR);
  EXPECT_TRUE(client.NoData(TestUnitReadyCdb()).Good());
}

// One refusal scenario: the transport error code and how many attempts in a row are refused.
struct RefusalCase {
  const char* name;
  std::uint32_t code;
  unsigned times;
};

TEST_F(SimFaultsTest, RefusedAttemptsNeverReachTheDrive) {
  const RefusalCase cases[] = {{"I/O device error once", platform::PASSTHROUGH_ERROR_IO_DEVICE, 1},
                               {"I/O device error twice", platform::PASSTHROUGH_ERROR_IO_DEVICE, 2},
                               {"other error", platform::PASSTHROUGH_ERROR_GEN_FAILURE, 1}};
  for (const RefusalCase& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    // Each case gets a fresh world and drive, so fault counters and received data from the case
    // before do not carry over.
    SimWorld fresh;
    SimDrive& drive = fresh.AddVolumeDrive('E');
    // The second main-buffer WRITE BUFFER and, when times is 2, the retry after it fail at the
    // transport with refusal.code before the drive sees them.
    drive.AddFault(RefuseNth(SIM_OP_WRITE_BUFFER, 2, refusal.code, refusal.times, SIM_BUFFER_MAIN));
    PassThroughClient client(fresh.Volumes(), 'E');
    ASSERT_TRUE(MainBlock(client, 0).Good());
    for (unsigned attempt = 0; attempt < refusal.times; ++attempt) {
      const Reply refused = MainBlock(client, 1);
      EXPECT_EQ(refused.error, refusal.code);
      EXPECT_EQ(refused.status, 0) << "the block stays as the caller left it";
      // Send zero-initialises the request block, so a sense buffer the drive never touched still
      // reads 0.
      EXPECT_EQ(refused.sense[0], 0);
    }
    // Only block 0 reached the drive.
    EXPECT_EQ(drive.ReceivedMain().size(), MAIN_BLOCK);
    EXPECT_TRUE(MainBlock(client, 1).Good()) << "the attempt after the refusals goes through";
    EXPECT_EQ(drive.ReceivedMain().size(), 2 * MAIN_BLOCK);
  }
}

TEST_F(SimFaultsTest, HeldRequestBlocksUntilReleasedAndStallsTheVirtualClock) {
  SimDrive& drive = world.AddVolumeDrive('E');
  // The first READ BUFFER of the drive-info buffer is held inside the request until Release is
  // called.
  drive.AddFault(HoldNth(SIM_OP_READ_BUFFER, 1, SIM_BUFFER_DRIVE_INFO));
  platform::fake::VirtualClock clock;
  // The clock consults the world's stall probe, which tells it whether a request is held right
  // now.
  clock.SetStallProbe(world.StallProbe());
  EXPECT_FALSE(world.IsHoldingRequest());

  platform::CompletionSignal done;
  Reply reply;
  // The request runs on its own thread because it blocks while held; done is raised only after In
  // returns.
  std::thread worker([&] {
    PassThroughClient client(world.Volumes(), 'E');
    reply = client.In(ReadDriveInfoCdb(), DRIVE_INFO_SIZE);
    done.Raise();
  });
  // Waits in real time, up to 10 seconds, until the request is really held, so the checks below do
  // not race the thread's start.
  ASSERT_TRUE(drive.WaitUntilHolding(std::chrono::seconds(10)));
  EXPECT_TRUE(world.IsHoldingRequest());
  // With a request held, waiting 5000 virtual milliseconds for done times out and leaves the clock
  // at exactly 5000.
  EXPECT_FALSE(clock.WaitFor(done, platform::Milliseconds(5000)));
  EXPECT_EQ(clock.NowMs(), 5000u);

  // Release has to come before join, or join would wait forever on the blocked worker.
  drive.Release();
  worker.join();
  EXPECT_FALSE(world.IsHoldingRequest());
  EXPECT_TRUE(reply.Good()) << "a released request runs normally";
  // Byte 32 of the drive info is the character the drive file sets with "state"; a default drive
  // reports 'R' there.
  EXPECT_EQ(reply.data[32], 'R');
  EXPECT_EQ(world.Trace().Size(), 1u) << "traced once, when it completes";
}

}  // namespace
}  // namespace hlx::sim::testing
