// The kernel path's drive handler answers every command as the in-process pass-through seam does: the same
// status, sense, data and trace line, command for command, through a whole update and the commands the
// kernel's optical driver sends on its own. Two drives of the same configuration take the same commands,
// one through each path, so that the handler can never drift from the drive the other tests use.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sim_fixture.h"
#include "tools/tcmu_drive/tcmu_command_path.h"
#include "tools/tcmu_drive/tcmu_ring.h"

namespace hlx::sim::testing {
namespace {

constexpr char LETTER = 'C';
constexpr unsigned BUSY_POLLS = 4;
// What the kernel leaves in the data area from earlier commands; the handler must never send it back.
constexpr std::uint8_t STALE_DATA = 0xA5;
// The drive layer clears the transfer buffer before it reads into it.
constexpr std::uint8_t CLEARED = 0x00;

enum class Phase { In, Out, None };

struct Step {
  std::string what;
  Cdb cdb{};
  Phase phase = Phase::None;
  std::uint32_t length = 0;
  const std::uint8_t* bytes = nullptr;  // the data of a data-out phase
};

DriveConfig DriveWithDiscAndOneFault() {
  DriveConfig config;
  config.medium = true;
  config.busyPolls = BUSY_POLLS;
  // The third read of the drive information block fails with a medium error.
  config.faults.push_back(FailNth(SIM_OP_READ_BUFFER, 3, Sense{0x03, 0x11, 0x00}, SIM_BUFFER_DRIVE_INFO));
  return config;
}

class HandlerAndSeam : public ::testing::Test {
 protected:
  HandlerAndSeam() : handlerDrive(DriveWithDiscAndOneFault()) {
    seamWorld.AddVolumeDrive(LETTER, DriveWithDiscAndOneFault());
    handlerDrive.AttachTrace(&handlerTrace);
  }

  // Sends one step both ways and checks that the answers agree.
  void Exchange(const Step& step) {
    SCOPED_TRACE(step.what);
    const Reply seam = SendToSeam(step);
    ASSERT_EQ(seam.error, platform::PASSTHROUGH_OK);

    std::vector<std::uint8_t> area(step.length + 2 * sizeof(std::uint64_t), STALE_DATA);
    if (step.phase == Phase::Out) std::copy_n(step.bytes, step.length, area.begin() + 1);
    const tcmu::CommandAnswer answer = tcmu::ServeCommand(
        handlerDrive, std::string(1, LETTER), std::span<const std::uint8_t>(step.cdb.data(), tcmu::CommandBlockLength(step.cdb[0])),
        Segments(area, step.length));

    ASSERT_EQ(answer.scsiStatus, seam.status);
    if (seam.status != SCSI_STATUS_GOOD) {
      EXPECT_TRUE(std::equal(answer.sense.begin(), answer.sense.begin() + SENSE_LENGTH, seam.sense.begin()));
    }
    if (step.phase == Phase::In) {
      EXPECT_TRUE(std::equal(area.begin() + 1, area.begin() + 1 + step.length, seam.data.begin()))
          << "data-in differs";
    }
  }

  // Every step both ways, then the two traces line for line.
  void Exchange(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      Exchange(step);
      if (HasFatalFailure()) return;
    }
    const std::vector<std::string> seamLines = seamWorld.Trace().Lines();
    const std::vector<std::string> handlerLines = handlerTrace.Lines();
    ASSERT_EQ(handlerLines.size(), seamLines.size());
    for (std::size_t i = 0; i < seamLines.size(); ++i) ASSERT_EQ(handlerLines[i], seamLines[i]) << "trace line " << i + 1;
  }

  SimWorld seamWorld;
  SimDrive handlerDrive;
  SimTrace handlerTrace;

 private:
  Reply SendToSeam(const Step& step) {
    PassThroughClient client(seamWorld.Volumes(), LETTER);
    switch (step.phase) {
      case Phase::In: return client.In(step.cdb, step.length, CLEARED);
      case Phase::Out: return client.Out(step.cdb, step.bytes, step.length);
      case Phase::None: return client.NoData(step.cdb);
    }
    return Reply{};
  }

  // The data phase in three uneven pieces of the area (after its first byte), as the kernel may split it.
  static std::vector<tcmu::DataSegment> Segments(std::vector<std::uint8_t>& area, std::uint32_t length) {
    std::vector<tcmu::DataSegment> segments;
    const std::uint32_t first = length / 3;
    const std::uint32_t second = length / 2;
    std::uint8_t* at = area.data() + 1;
    for (std::uint32_t piece : {first, second, length - first - second}) {
      if (piece == 0) continue;
      segments.push_back(tcmu::DataSegment{at, piece});
      at += piece;
    }
    return segments;
  }
};

Step In(std::string what, Cdb cdb, std::uint32_t length) { return Step{std::move(what), cdb, Phase::In, length}; }
Step NoData(std::string what, Cdb cdb) { return Step{std::move(what), cdb, Phase::None}; }
Step Out(std::string what, Cdb cdb, const std::uint8_t* bytes, std::uint32_t length) {
  return Step{std::move(what), cdb, Phase::Out, length, bytes};
}

TEST_F(HandlerAndSeam, AnswerTheKernelsOwnCommandsAndAWholeUpdateAlike) {
  const std::vector<std::uint8_t> identity = IdentityBytes();
  const std::vector<std::uint8_t> loader = MakeImage(LOADER_IMAGE_SIZE, 9);
  const std::vector<std::uint8_t> image = MakeMainImage("1.03", "10/01/29");

  // What the kernel's scan and optical driver send, and the commands before the update, with a disc.
  Exchange({
      In("standard INQUIRY of the scan", Cdb{0x12, 0, 0, 0, 36}, 36),
      In("INQUIRY of the drive's identity", InquiryCdb(254), 254),
      In("INQUIRY of a vital product data page", Cdb{0x12, 0x01, 0x00, 0x00, 4}, 4),
      NoData("TEST UNIT READY with a disc", TestUnitReadyCdb()),
      In("MODE SENSE of the capabilities page", Cdb{0x1A, 0x00, 0x2A, 0x00, 128}, 128),
      In("GET CONFIGURATION", Cdb{0x46, 0, 0, 0x28, 0, 0, 0, 0, 16}, 16),
      In("READ TOC", Cdb{0x43, 0, 0, 0, 0, 0, 0, 0, 20}, 20),
      In("READ CAPACITY", Cdb{0x25}, 8),
      In("GET EVENT STATUS NOTIFICATION", GetEventStatusCdb(), 8),
      In("READ DISC INFORMATION", Cdb{0x51, 0, 0, 0, 0, 0, 0, 0, 34}, 34),
      In("READ TRACK INFORMATION", Cdb{0x52, 0x01, 0, 0, 0, 1, 0, 0, 48}, 48),
      NoData("PREVENT ALLOW MEDIUM REMOVAL", Cdb{0x1E}),
      In("drive information block", ReadDriveInfoCdb(), 48),
      In("drive information block from byte 16", BufferCdb(SIM_OP_READ_BUFFER, MODE_DATA, SIM_BUFFER_DRIVE_INFO, 16, 48), 48),
      In("drive information block, failed by the fault", ReadDriveInfoCdb(), 48),
      In("READ BUFFER of a buffer the drive does not have", BufferCdb(SIM_OP_READ_BUFFER, MODE_DATA, 0x12, 0, 48), 48),
      NoData("eject", EjectCdb()),
      NoData("TEST UNIT READY without a disc", TestUnitReadyCdb()),
      In("GET EVENT STATUS NOTIFICATION with the tray open", GetEventStatusCdb(), 8),
      Out("identity block", WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity.data(), IDENTITY_BLOCK_SIZE),
      Out("identity block with less data than it names", WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE),
          identity.data(), IDENTITY_BLOCK_SIZE / 2),
      Out("main image block out of order", WriteBufferCdb(SIM_BUFFER_MAIN, 2 * MAIN_BLOCK, MAIN_BLOCK), image.data(), MAIN_BLOCK),
  });
  if (HasFatalFailure()) return;

  std::vector<Step> update;
  for (std::uint32_t offset : {0u, LOADER_BLOCK, 2 * LOADER_BLOCK}) {
    const std::uint32_t length = offset == 2 * LOADER_BLOCK ? LOADER_LAST_BLOCK : LOADER_BLOCK;
    update.push_back(Out("loader block", WriteBufferCdb(SIM_BUFFER_LOADER, offset, length), &loader[offset], length));
  }
  update.push_back(In("drive information block before the main image", ReadDriveInfoCdb(), 48));
  for (std::uint32_t offset = 0; offset < MAIN_IMAGE_SIZE; offset += MAIN_BLOCK) {
    update.push_back(Out("main image block " + std::to_string(offset / MAIN_BLOCK),
                         WriteBufferCdb(SIM_BUFFER_MAIN, offset, MAIN_BLOCK), &image[offset], MAIN_BLOCK));
  }
  update.push_back(Out("identity block after the main image: the drive restarts",
                       WriteBufferCdb(SIM_BUFFER_IDENTITY, 0, IDENTITY_BLOCK_SIZE), identity.data(), IDENTITY_BLOCK_SIZE));
  for (unsigned poll = 0; poll < BUSY_POLLS; ++poll) update.push_back(NoData("poll while restarting", TestUnitReadyCdb()));
  update.push_back(NoData("TEST UNIT READY after the restart", TestUnitReadyCdb()));
  update.push_back(In("INQUIRY after the restart", InquiryCdb(48), 48));
  update.push_back(In("drive information block after the update", ReadDriveInfoCdb(), 48));
  Exchange(update);
  if (HasFatalFailure()) return;

  EXPECT_EQ(handlerDrive.Revision(), "1.03");
  EXPECT_EQ(handlerDrive.ReceivedMain(), image);
  EXPECT_EQ(handlerDrive.ReceivedLoader(), loader);
}

// A refusal of the in-process transport never reaches a drive; behind the kernel it becomes the one answer
// a device can give when its logical unit cannot be reached. The trace says "refused" on both paths.
TEST_F(HandlerAndSeam, ARefusedRequestIsALogicalUnitCommunicationFailureBehindTheKernel) {
  handlerDrive.AddFault(RefuseNth(SIM_OP_TEST_UNIT_READY, 1));
  seamWorld.DriveAt(LETTER)->AddFault(RefuseNth(SIM_OP_TEST_UNIT_READY, 1));

  PassThroughClient client(seamWorld.Volumes(), LETTER);
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).error, platform::PASSTHROUGH_ERROR_IO_DEVICE);
  const Cdb cdb = TestUnitReadyCdb();
  const tcmu::CommandAnswer answer =
      tcmu::ServeCommand(handlerDrive, std::string(1, LETTER),
                         std::span<const std::uint8_t>(cdb.data(), tcmu::CommandBlockLength(cdb[0])), {});
  EXPECT_EQ(answer.scsiStatus, SCSI_STATUS_CHECK_CONDITION);
  EXPECT_EQ((Sense{answer.sense[2], answer.sense[12], answer.sense[13]}), tcmu::SENSE_TRANSPORT_REFUSED);
  EXPECT_EQ(handlerTrace.Lines().back(), seamWorld.Trace().Lines().back());
  EXPECT_NE(handlerTrace.Lines().back().find(" refused "), std::string::npos);
}

}  // namespace
}  // namespace hlx::sim::testing
