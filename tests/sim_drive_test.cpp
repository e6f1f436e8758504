// The simulated drive's answers: identity, drive information block, medium handling, event status,
// unknown commands and the shape of its sense data.

#include <string>

#include "tests/sim_fixture.h"

namespace hlx::sim::testing {
namespace {

// Copies bytes [offset, offset + size) into a string. It does no bounds check, so offset + size
// must not exceed bytes.size().
std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

class SimDriveTest : public ::testing::Test {
 protected:
  // Each test places its drive at volume E, with the default configuration unless one is given.
  // Client opens a new pass-through client to E on every call.
  SimDrive& Add(DriveConfig config = {}) { return world.AddVolumeDrive('E', std::move(config)); }
  PassThroughClient Client() { return PassThroughClient(world.Volumes(), 'E'); }
  SimWorld world;
};

TEST_F(SimDriveTest, InquiryCarriesTypeIdentityRevisionAndDate) {
  Add();
  const Reply reply = Client().In(InquiryCdb(254), 254);
  ASSERT_TRUE(reply.Good());
  // The peripheral device type byte.
  EXPECT_EQ(reply.data[0], 0x05);
  EXPECT_EQ(Text(reply.data, 8, 24), "VORTANE BD-ROM  HLX-QV40");
  EXPECT_EQ(Text(reply.data, 32, 13), "1.00 09/12/01");
}

TEST_F(SimDriveTest, InquiryIdentityIsConfigurableAndPaddedToItsFields) {
  DriveConfig config;
  config.vendor = "OTHER";
  config.product = "BD-RE";
  config.revision = "2.1";
  config.date = "10/03/15";
  Add(config);
  const Reply reply = Client().In(InquiryCdb(254), 254);
  // The 37 bytes break down as vendor padded to 8, product padded to 16, revision padded to 4
  // ("2.1 "), one space, and the 8-byte date.
  EXPECT_EQ(Text(reply.data, 8, 37), "OTHER   BD-RE           2.1  10/03/15");
}

TEST_F(SimDriveTest, InquiryAnswersNoMoreThanTheAllocationLength) {
  Add();
  // The transfer buffer is 254 bytes, but the allocation length of 36 in the CDB caps the answer.
  const Reply reply = Client().In(InquiryCdb(36), 254);
  EXPECT_EQ(Text(reply.data, 32, 4), "1.00");
  EXPECT_EQ(reply.data[36], FILL) << "byte 36 lies beyond the allocation length";
}

TEST_F(SimDriveTest, DriveInfoBlockCarriesMarkerMatchFieldsAndState) {
  Add();
  const Reply reply = Client().In(ReadDriveInfoCdb(), 48);
  ASSERT_TRUE(reply.Good());
  EXPECT_EQ(Text(reply.data, 16, 8), "1007ID61");
  EXPECT_EQ(Text(reply.data, 24, 8), "    0001");
  EXPECT_EQ(reply.data[32], 'R');
  EXPECT_EQ(reply.data[48], FILL) << "the block is 48 bytes";
}

TEST_F(SimDriveTest, DriveInfoStateAndWholeBlockAreConfigurable) {
  DriveConfig blank;
  blank.driveInfo = DefaultDriveInfo(DRIVE_STATE_BLANK);
  Add(blank);
  DriveConfig replaced;
  // The whole block is filled with 'x'. Drive F must return it unchanged, with no field
  // overwritten by the simulator.
  replaced.driveInfo.fill('x');
  world.AddVolumeDrive('F', replaced);

  // With DRIVE_STATE_BLANK, byte 32 holds a space where the default block holds 'R'.
  EXPECT_EQ(Client().In(ReadDriveInfoCdb(), 48).data[32], ' ');
  const Reply other = PassThroughClient(world.Volumes(), 'F').In(ReadDriveInfoCdb(), 48);
  EXPECT_EQ(Text(other.data, 0, 48), std::string(48, 'x'));
}

TEST_F(SimDriveTest, DiscCommandsNeedAMedium) {
  const Cdb commands[] = {TestUnitReadyCdb(), Cdb{SIM_OP_READ_DISC_INFO, 0, 0, 0, 0, 0, 0, 0, 34},
                          Cdb{SIM_OP_READ_TRACK_INFO, 0, 0, 0, 0, 0, 0, 0, 100},
                          Cdb{SIM_OP_READ_TOC, 0, 0, 0, 0, 0, 1, 0, 48}};
  SimDrive& drive = Add();
  PassThroughClient client = Client();
  for (const Cdb& cdb : commands) {
    SCOPED_TRACE(static_cast<int>(cdb[0]));
    // The medium is toggled inside the loop, so each command is checked both without and with a
    // medium.
    drive.SetMedium(false);
    const Reply without = client.In(cdb, 100);
    EXPECT_EQ(without.status, SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(without.SenseTriple(), SENSE_MEDIUM_NOT_PRESENT);
    drive.SetMedium(true);
    EXPECT_TRUE(client.In(cdb, 100).Good());
  }
}

TEST_F(SimDriveTest, EjectRemovesTheMediumAndEventStatusReportsIt) {
  DriveConfig config;
  config.medium = true;
  SimDrive& drive = Add(config);
  PassThroughClient client = Client();
  const Reply before = client.In(GetEventStatusCdb(), 8);
  ASSERT_TRUE(before.Good());
  // Bit 0x02 of byte 5 is set while a medium is present; after the eject it must read 0.
  EXPECT_EQ(before.data[5] & 0x02, 0x02);
  EXPECT_EQ(before.data[8], FILL) << "the answer is 8 bytes";

  EXPECT_TRUE(client.NoData(EjectCdb()).Good());
  EXPECT_FALSE(drive.HasMedium());
  EXPECT_EQ(client.In(GetEventStatusCdb(), 8).data[5] & 0x02, 0);
  // After an eject, TEST UNIT READY fails exactly as for a drive that never had a medium.
  EXPECT_EQ(client.NoData(TestUnitReadyCdb()).SenseTriple(), SENSE_MEDIUM_NOT_PRESENT);
}

TEST_F(SimDriveTest, UnknownCommandsAreRefusedAsInvalidOpcode) {
  Add();
  PassThroughClient client = Client();
  // Opcodes the simulator does not handle. Cdb{opcode} leaves every other CDB byte at zero.
  for (std::uint8_t opcode : {0x03, 0x28, 0xA8, 0xFF}) {
    const Reply reply = client.In(Cdb{opcode}, 18);
    EXPECT_EQ(reply.status, SCSI_STATUS_CHECK_CONDITION) << int{opcode};
    EXPECT_EQ(reply.SenseTriple(), SENSE_INVALID_OPCODE) << int{opcode};
  }
}

TEST_F(SimDriveTest, SenseIsFixedFormatAndLimitedToTheAnnouncedLength) {
  Add();
  const Reply reply = Client().NoData(TestUnitReadyCdb());
  // Fixed-format sense: byte 7 gives 10 additional bytes, so 8 + 10 = 18 bytes are meaningful. The
  // sense key is at byte 2 and the additional sense code at byte 12.
  const std::vector<std::uint8_t> expected{0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(reply.sense.begin(), reply.sense.begin() + 18), expected);
  // The reply's sense buffer holds 32 bytes (18 + 14), and everything after the fixed-format part
  // must stay zero.
  EXPECT_EQ(std::vector<std::uint8_t>(reply.sense.begin() + 18, reply.sense.end()), std::vector<std::uint8_t>(14, 0))
      << "nothing past SenseInfoLength";
}

TEST_F(SimDriveTest, VolumesOpenOnlyWhereADriveOpens) {
  Add();
  DrivePlacement sealed;
  sealed.letter = 'F';
  sealed.volumeOpens = false;
  // Drive F exists but its volume is set not to open. G has no drive at all. Both must give
  // NO_VOLUME.
  world.AddDrive({}, sealed);
  EXPECT_NE(world.Volumes().Open('E'), platform::NO_VOLUME);
  EXPECT_EQ(world.Volumes().Open('F'), platform::NO_VOLUME);
  EXPECT_EQ(world.Volumes().Open('G'), platform::NO_VOLUME);
  platform::PassThroughRequestBlock block{};
  // 987 is a handle that no Open in this test returned.
  EXPECT_EQ(world.Volumes().Execute(987, block), platform::PASSTHROUGH_ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace hlx::sim::testing
