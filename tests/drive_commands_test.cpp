// The command set: every builder's block, announced length, direction and transfer length, and every
// operation sending exactly what its builder builds, to the right address.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drive/drive_commands.h"
#include "tests/drive_test_fixture.h"

namespace hlx::drive_test {
namespace {

// Expected result of one builder: the command block (bytes not listed are zero), the announced CDB
// length, the direction and the transfer length.
struct BuilderCase {
  const char* name;
  std::function<CommandRequest()> build;
  CommandBlock cdb;
  int cdbLength;
  TransferDirection direction;
  std::uint32_t transferLength;
};

// Examples: 0x1FE for INQUIRY keeps 0xFE in the CDB and as the transfer length. START STOP UNIT
// with 0xFF sets only 0x02, the same as 1. READ BUFFER with offset 0x12345678 and length
// 0x89ABCDEF puts 34 56 78 and ab cd ef in the block, yet the transfer length keeps all 32 bits.
// Loader length 4608 is 0x001200.
const BuilderCase BUILDER_CASES[] = {
    {"TestUnitReady", BuildTestUnitReady, {0x00}, 6, DIR_NONE, 0},
    {"InquiryFull", [] { return BuildInquiry(254); }, {0x12, 0, 0, 0, 0xFE}, 6, DIR_IN, 254},
    {"InquiryPoll", [] { return BuildInquiry(48); }, {0x12, 0, 0, 0, 0x30}, 6, DIR_IN, 48},
    {"InquiryKeepsLowByteOnly", [] { return BuildInquiry(0x1FE); }, {0x12, 0, 0, 0, 0xFE}, 6, DIR_IN, 254},
    {"InquiryAtScanAddress", BuildInquiryAtScanAddress, {0x12, 0, 0, 0, 0xFE}, 6, DIR_IN, 254},
    {"StartStopEject", [] { return BuildStartStopUnit(1); }, {0x1B, 0, 0, 0, 0x02}, 6, DIR_NONE, 0},
    {"StartStopNoEject", [] { return BuildStartStopUnit(0); }, {0x1B}, 6, DIR_NONE, 0},
    {"StartStopUsesBitZeroOnly", [] { return BuildStartStopUnit(0xFF); }, {0x1B, 0, 0, 0, 0x02}, 6, DIR_NONE, 0},
    {"ReadBufferDriveInfo", [] { return BuildReadBuffer(0xF1, 2, 0, 48); },
     {0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30}, 12, DIR_IN, 48},
    {"ReadBufferTruncatesTo24Bits", [] { return BuildReadBuffer(0xF1, 2, 0x12345678, 0x89ABCDEF); },
     {0x3C, 0x02, 0xF1, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xEF}, 12, DIR_IN, 0x89ABCDEF},
    {"ReadDriveInfoAtScanAddress", BuildReadDriveInfoAtScanAddress,
     {0x3C, 0x02, 0xF1, 0, 0, 0, 0, 0, 0x30}, 12, DIR_IN, 48},
    {"WriteBufferLoaderLastPiece", [] { return BuildWriteBuffer(0xFE, 5, 0x10000, 4608); },
     {0x3B, 0x05, 0xFE, 0x01, 0x00, 0x00, 0x00, 0x12, 0x00}, 12, DIR_OUT, 4608},
    {"WriteBufferMainPiece", [] { return BuildWriteBuffer(0xF0, 5, 256, 256); },
     {0x3B, 0x05, 0xF0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}, 12, DIR_OUT, 256},
    {"WriteBufferIdentity", [] { return BuildWriteBuffer(0xFF, 5, 0, 256); },
     {0x3B, 0x05, 0xFF, 0, 0, 0, 0x00, 0x01, 0x00}, 12, DIR_OUT, 256},
    {"WriteBufferTruncatesTo24Bits", [] { return BuildWriteBuffer(0xF0, 5, 0xFF123456, 0x01000100); },
     {0x3B, 0x05, 0xF0, 0x12, 0x34, 0x56, 0x00, 0x01, 0x00}, 12, DIR_OUT, 0x01000100},
    {"ReadToc", BuildReadToc, {0x43, 0, 0, 0, 0, 0, 0x01, 0, 0x30}, 10, DIR_IN, 48},
    {"GetEventStatus", BuildGetEventStatus, {0x4A, 0, 0, 0, 0x10, 0, 0, 0, 0x08}, 10, DIR_IN, 8},
    {"ReadDiscInfo", BuildReadDiscInfo, {0x51, 0, 0, 0, 0, 0, 0, 0, 0x22}, 10, DIR_IN, 34},
    {"ReadTrackInfo", [] { return BuildReadTrackInfo(0, 0, 100); }, {0x52, 0, 0, 0, 0, 0, 0, 0, 0x64}, 12, DIR_IN, 100},
    {"ReadTrackInfoFields", [] { return BuildReadTrackInfo(0x01, 0x0A0B0C0D, 0x1234); },
     {0x52, 0x01, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0x12, 0x34}, 12, DIR_IN, 0x1234},
};

class BuilderTest : public ::testing::TestWithParam<BuilderCase> {};

// All four fields must match, so a builder with the right bytes but the wrong announced length or
// direction still fails.
TEST_P(BuilderTest, BuildsTheBlockOfItsCommand) {
  const BuilderCase& c = GetParam();
  const CommandRequest request = c.build();
  EXPECT_EQ(request.cdb, c.cdb);
  EXPECT_EQ(request.cdbLength, c.cdbLength);
  EXPECT_EQ(request.direction, c.direction);
  EXPECT_EQ(request.transferLength, c.transferLength);
}

INSTANTIATE_TEST_SUITE_P(Commands, BuilderTest, ::testing::ValuesIn(BUILDER_CASES),
                         CaseName());

// ---------------------------------------------------------------------------------------------------
struct OperationCase {
  // send runs the operation through the transport in use, build gives the block it must send, and
  // addressing says which ASPI address it must reach.
  const char* name;
  std::function<bool()> send;
  std::function<CommandRequest()> build;
  Addressing addressing;
};

// Only the two scan-address operations expect ScanAddress; every other one goes to the selected
// drive.
const OperationCase OPERATION_CASES[] = {
    {"TestUnitReady", ScsiTestUnitReady, BuildTestUnitReady, Addressing::SelectedDrive},
    {"Inquiry", [] { return ScsiInquiry(48); }, [] { return BuildInquiry(48); }, Addressing::SelectedDrive},
    {"InquiryAtScanAddress", ScsiInquiryAtScanAddress, BuildInquiryAtScanAddress, Addressing::ScanAddress},
    {"StartStopUnit", [] { return ScsiStartStopUnit(1); }, [] { return BuildStartStopUnit(1); },
     Addressing::SelectedDrive},
    {"ReadBuffer", [] { return ScsiReadBuffer(0xF1, 2, 0x10, 48); }, [] { return BuildReadBuffer(0xF1, 2, 0x10, 48); },
     Addressing::SelectedDrive},
    {"ReadDriveInfoAtScanAddress", ScsiReadDriveInfoAtScanAddress, BuildReadDriveInfoAtScanAddress,
     Addressing::ScanAddress},
    {"WriteBuffer", [] { return ScsiWriteBuffer(0xFE, 5, 0x8000, 0x8000); },
     [] { return BuildWriteBuffer(0xFE, 5, 0x8000, 0x8000); }, Addressing::SelectedDrive},
    {"ReadToc", ScsiReadToc, BuildReadToc, Addressing::SelectedDrive},
    {"GetEventStatus", ScsiGetEventStatus, BuildGetEventStatus, Addressing::SelectedDrive},
    {"ReadDiscInfo", ScsiReadDiscInfo, BuildReadDiscInfo, Addressing::SelectedDrive},
    {"ReadTrackInfo", [] { return ScsiReadTrackInfo(0, 0, 100); }, [] { return BuildReadTrackInfo(0, 0, 100); },
     Addressing::SelectedDrive},
};

class OperationTest : public DriveFixture, public ::testing::WithParamInterface<OperationCase> {};

// Exactly one call must go out. A command with no data phase is expected to be marked data-out,
// because only DIR_IN maps to data-in here.
TEST_P(OperationTest, SendsWhatItsBuilderBuildsOverPassThrough) {
  const OperationCase& c = GetParam();
  const CommandRequest expected = c.build();
  UsePassThrough();

  ASSERT_TRUE(c.send());

  const auto calls = volumes.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const platform::ScsiPassThroughDirect& sptd = calls[0].block.Sptd;
  EXPECT_TRUE(std::equal(expected.cdb.begin(), expected.cdb.end(), sptd.Cdb));
  EXPECT_EQ(sptd.CdbLength, expected.cdbLength);
  EXPECT_EQ(sptd.DataIn, expected.direction == DIR_IN ? platform::SCSI_IOCTL_DATA_IN : platform::SCSI_IOCTL_DATA_OUT);
  EXPECT_EQ(sptd.DataTransferLength, expected.transferLength);
}

TEST_P(OperationTest, SendsToItsAddressOverAspi) {
  const OperationCase& c = GetParam();
  const CommandRequest expected = c.build();
  UseAspi();
  // Target and scan addresses differ in every field, so a command sent to the wrong one shows up
  // as a mismatch.
  TargetAddress = ScsiAddress{1, 4, 0};
  ScanAddress = ScsiAddress{3, 2, 1};

  ASSERT_TRUE(c.send());

  const auto requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const platform::SrbExecScsiCmd& srb = requests[0].exec;
  EXPECT_TRUE(std::equal(expected.cdb.begin(), expected.cdb.end(), srb.CDBByte));
  EXPECT_EQ(srb.SRB_CDBLen, expected.cdbLength);
  const std::uint32_t sentLength = srb.SRB_BufLen;  // packed: read by value
  EXPECT_EQ(sentLength, expected.transferLength);
  const ScsiAddress sentTo{srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun};
  const ScsiAddress selected{1, 4, 0};
  // The selected address is spelled out again, so the check does not depend on TargetAddress
  // staying unchanged after the send.
  EXPECT_EQ(sentTo, c.addressing == Addressing::ScanAddress ? ScanAddress : selected);
}

// Even over pass-through a CHECK CONDITION leaves SS_ERR in LastStatus, so callers read one status
// whichever method is in use.
TEST_P(OperationTest, ReportsAFailedCommand) {
  UsePassThrough();
  volumes.AnswerWith(SCSI_STATUS_CHECK_CONDITION, FixedSense(0x05, 0x24, 0x00));
  EXPECT_FALSE(GetParam().send());
  EXPECT_EQ(LastStatus, platform::SS_ERR);
}

INSTANTIATE_TEST_SUITE_P(Commands, OperationTest, ::testing::ValuesIn(OPERATION_CASES),
                         CaseName());

using DataTransferTest = DriveFixture;

// The 0..255 pattern makes any shift or truncation of the data-out bytes visible. calls[1] is the
// WRITE BUFFER, because the INQUIRY before it was call 0.
TEST_F(DataTransferTest, DataInLandsAtTheStartOfReadBufferAndDataOutLeavesFromWriteBuffer) {
  UsePassThrough();
  volumes.AnswerWith(SCSI_STATUS_GOOD, {}, {0x05, 0x80, 0x00, 0x32});
  ASSERT_TRUE(ScsiInquiry(254));
  EXPECT_EQ(ReadBuffer[0], 0x05);
  EXPECT_EQ(ReadBuffer[3], 0x32);

  for (std::size_t i = 0; i < 256; ++i) WriteBuffer[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(ScsiWriteBuffer(BUFFER_MAIN, WRITE_BUFFER_MODE_DOWNLOAD_SAVE, 256, 256));
  const auto calls = volumes.Calls();
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[1].dataOut.size(), 256u);
  EXPECT_TRUE(std::equal(calls[1].dataOut.begin(), calls[1].dataOut.end(), WriteBuffer));
}

}  // namespace
}  // namespace hlx::drive_test
