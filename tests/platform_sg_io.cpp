// The Linux pass-through backend: the translation of the pass-through block into an SG_IO request and
// of the kernel's answer into the drive layer's error codes, and the choice of device node per letter.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/linux/sg_io_translation.h"
#include "platform/linux/sg_passthrough.h"
#include "tests/scripted_sg_io.h"

namespace hlx::platform {
namespace {

using test_support::DeviceOverride;
using test_support::ScriptedSgIo;
using test_support::SgIoAnswer;
using test_support::TemporaryNode;

constexpr std::uint8_t SENSE_LENGTH_OF_DRIVE_LAYER = 18;
constexpr std::uint32_t TIMEOUT_SECONDS_OF_DRIVE_LAYER = 120;
constexpr std::uint8_t STATUS_GOOD = 0x00;
constexpr std::uint8_t STATUS_CHECK_CONDITION = 0x02;
constexpr unsigned short HOST_NO_CONNECT = 0x01;
constexpr unsigned short HOST_TIME_OUT = 0x03;
constexpr unsigned short HOST_RESET = 0x08;
constexpr unsigned short DRIVER_ERROR = 0x04;
constexpr unsigned short DRIVER_TIMEOUT = 0x06;
constexpr unsigned short SUGGEST_RETRY = 0x10;

std::uint8_t g_data[256];

PassThroughRequestBlock BlockFor(std::uint8_t dataIn, std::uint32_t length, std::uint8_t cdbLength = 12) {
  PassThroughRequestBlock block{};
  block.Sptd.Length = sizeof(ScsiPassThroughDirect);
  block.Sptd.CdbLength = cdbLength;
  block.Sptd.SenseInfoLength = SENSE_LENGTH_OF_DRIVE_LAYER;
  block.Sptd.DataIn = dataIn;
  block.Sptd.DataTransferLength = length;
  block.Sptd.TimeOutValue = TIMEOUT_SECONDS_OF_DRIVE_LAYER;
  block.Sptd.DataBuffer = g_data;
  block.Sptd.SenseInfoOffset = offsetof(PassThroughRequestBlock, SenseBuffer);
  block.Sptd.Cdb[0] = 0x3B;
  return block;
}

struct DirectionCase {
  const char* name;
  std::uint8_t dataIn;
  std::uint32_t length;
  int direction;
};

class SgDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(SgDirection, FollowsDataInAndLength) {
  const DirectionCase& c = GetParam();
  PassThroughRequestBlock block = BlockFor(c.dataIn, c.length);
  const sg_io_hdr_t header = sg::SgIoHeaderFor(block);
  EXPECT_EQ(header.dxfer_direction, c.direction);
  EXPECT_EQ(header.dxfer_len, c.length);
  EXPECT_EQ(header.dxferp, c.length == 0 ? nullptr : static_cast<void*>(g_data));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SgDirection,
    ::testing::Values(DirectionCase{"ReadFromDrive", SCSI_IOCTL_DATA_IN, 48, SG_DXFER_FROM_DEV},
                      DirectionCase{"WriteToDrive", SCSI_IOCTL_DATA_OUT, 256, SG_DXFER_TO_DEV},
                      // The drive layer sends a command without data as a data-out of length 0.
                      DirectionCase{"NoDataAsOut", SCSI_IOCTL_DATA_OUT, 0, SG_DXFER_NONE},
                      DirectionCase{"NoDataAsIn", SCSI_IOCTL_DATA_IN, 0, SG_DXFER_NONE}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SgIoHeader, CarriesCommandSenseAndTimeOutOfTheBlock) {
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48, 10);
  const sg_io_hdr_t header = sg::SgIoHeaderFor(block);
  EXPECT_EQ(header.interface_id, 'S');
  EXPECT_EQ(header.cmd_len, 10);
  EXPECT_EQ(header.cmdp, block.Sptd.Cdb);
  // The kernel writes the sense bytes straight into the block, where the drive layer reads them.
  EXPECT_EQ(header.sbp, block.SenseBuffer);
  EXPECT_EQ(header.mx_sb_len, SENSE_LENGTH_OF_DRIVE_LAYER);
  EXPECT_EQ(header.timeout, 120000u);
}

TEST(SgIoHeader, NeverReachesBeyondTheBlockOrLosesTheTimeOut) {
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48);
  block.Sptd.SenseInfoLength = 0xFF;
  block.Sptd.TimeOutValue = 0xFFFFFFFF;
  const sg_io_hdr_t header = sg::SgIoHeaderFor(block);
  EXPECT_EQ(header.mx_sb_len, PASS_THROUGH_SENSE_SIZE);
  // The largest value would mean "no time-out" to the kernel.
  EXPECT_LT(header.timeout, UINT_MAX);
  EXPECT_GT(header.timeout, 120000u);
}

TEST(SgIoHeader, TakesOnlyCommandsThatFitTheBlock) {
  EXPECT_FALSE(sg::FitsSgIo(BlockFor(SCSI_IOCTL_DATA_IN, 0, 0).Sptd));
  EXPECT_TRUE(sg::FitsSgIo(BlockFor(SCSI_IOCTL_DATA_IN, 0, 6).Sptd));
  EXPECT_TRUE(sg::FitsSgIo(BlockFor(SCSI_IOCTL_DATA_IN, 0, 16).Sptd));
  EXPECT_FALSE(sg::FitsSgIo(BlockFor(SCSI_IOCTL_DATA_IN, 0, 17).Sptd));
}

struct OutcomeCase {
  const char* name;
  std::uint8_t status;
  unsigned short host;
  unsigned short driver;
  std::uint32_t error;
};

class SgOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(SgOutcome, JudgesTheTransferAndKeepsTheStatusByte) {
  const OutcomeCase& c = GetParam();
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48);
  sg_io_hdr_t header = sg::SgIoHeaderFor(block);
  header.status = c.status;
  header.host_status = c.host;
  header.driver_status = c.driver;
  EXPECT_EQ(sg::CompleteFromSgIo(header, block), c.error);
  EXPECT_EQ(block.Sptd.ScsiStatus, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SgOutcome,
    ::testing::Values(
        OutcomeCase{"Good", STATUS_GOOD, 0, 0, PASSTHROUGH_OK},
        // A CHECK CONDITION is an answer of the drive: the status byte and sense say the rest.
        OutcomeCase{"CheckConditionWithSense", STATUS_CHECK_CONDITION, 0, sg::DRIVER_STATUS_SENSE, PASSTHROUGH_OK},
        OutcomeCase{"SenseWithAdvice", STATUS_CHECK_CONDITION, 0, sg::DRIVER_STATUS_SENSE | SUGGEST_RETRY,
                    PASSTHROUGH_OK},
        // A failed transfer is an error even though the status byte reads "good".
        OutcomeCase{"HostTimeOut", STATUS_GOOD, HOST_TIME_OUT, 0, PASSTHROUGH_ERROR_GEN_FAILURE},
        OutcomeCase{"HostNoConnect", STATUS_GOOD, HOST_NO_CONNECT, 0, PASSTHROUGH_ERROR_GEN_FAILURE},
        // A bus or device reset broke the request off: the drive layer tries it once more.
        OutcomeCase{"HostReset", STATUS_GOOD, HOST_RESET, 0, PASSTHROUGH_ERROR_IO_DEVICE},
        OutcomeCase{"HostResetWithStatus", STATUS_CHECK_CONDITION, HOST_RESET, sg::DRIVER_STATUS_SENSE,
                    PASSTHROUGH_ERROR_IO_DEVICE},
        OutcomeCase{"DriverTimeOut", STATUS_GOOD, 0, DRIVER_TIMEOUT, PASSTHROUGH_ERROR_GEN_FAILURE},
        OutcomeCase{"DriverError", STATUS_GOOD, 0, DRIVER_ERROR, PASSTHROUGH_ERROR_GEN_FAILURE},
        OutcomeCase{"HostFailureWithStatus", STATUS_CHECK_CONDITION, HOST_NO_CONNECT, sg::DRIVER_STATUS_SENSE,
                    PASSTHROUGH_ERROR_GEN_FAILURE}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SgErrno, RefusedRightsAndTheDevicesOwnIoErrorAreToldApartFromFailedRequests) {
  EXPECT_EQ(sg::PassThroughErrorFromErrno(EPERM), PASSTHROUGH_ERROR_ACCESS_DENIED);
  EXPECT_EQ(sg::PassThroughErrorFromErrno(EACCES), PASSTHROUGH_ERROR_ACCESS_DENIED);
  EXPECT_EQ(sg::PassThroughErrorFromErrno(EBADF), PASSTHROUGH_ERROR_INVALID_HANDLE);
  // The device's own I/O error, which the drive layer retries once.
  EXPECT_EQ(sg::PassThroughErrorFromErrno(EIO), PASSTHROUGH_ERROR_IO_DEVICE);
  for (const int error : {ENODEV, ENXIO, EINVAL, ENOTTY, ENOMEM, EINTR}) {
    EXPECT_EQ(sg::PassThroughErrorFromErrno(error), PASSTHROUGH_ERROR_GEN_FAILURE) << "errno " << error;
  }
}

TEST(DeviceNode, LettersFollowTheOpticalDrivesInOrder) {
  EXPECT_EQ(DevicePathForLetter('C', nullptr), "/dev/sr0");
  EXPECT_EQ(DevicePathForLetter('D', nullptr), "/dev/sr1");
  EXPECT_EQ(DevicePathForLetter('E', nullptr), "/dev/sr2");
  EXPECT_EQ(DevicePathForLetter('Z', nullptr), "/dev/sr23");
  EXPECT_EQ(DevicePathForLetter('A', nullptr), "");
  EXPECT_EQ(DevicePathForLetter('B', nullptr), "");
  EXPECT_EQ(DevicePathForLetter('e', nullptr), "");
  EXPECT_EQ(DevicePathForLetter('[', "/dev/sg3"), "");
}

TEST(DeviceNode, EnvironmentNamesAnotherNodeForOneLetter) {
  EXPECT_EQ(DeviceOverrideVariable('E'), "HLX_DEVICE_E");
  EXPECT_EQ(DevicePathForLetter('E', "/dev/sg3"), "/dev/sg3");
  EXPECT_EQ(DevicePathForLetter('A', "/dev/sg0"), "/dev/sg0");
  EXPECT_EQ(DevicePathForLetter('E', ""), "/dev/sr2");
}

TEST(SgVolumes, OpensTheNamedNodeAndReportsANodeWithoutSgIoAsFailedRequest) {
  const DeviceOverride override('B', "/dev/null");
  SgPassThroughVolumes volumes;
  const VolumeRef volume = volumes.Open('B');
  ASSERT_NE(volume, NO_VOLUME);
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48);
  EXPECT_EQ(volumes.Execute(volume, block), PASSTHROUGH_ERROR_GEN_FAILURE);
  volumes.Close(volume);
}

TEST(SgVolumes, OpensANodeThatThisUserMayOnlyRead) {
  // Finding and checking a drive must work for users without write access to the node.
  char path[] = "/tmp/hlx-readonly-node-XXXXXX";
  const int descriptor = ::mkstemp(path);
  ASSERT_GE(descriptor, 0);
  ::close(descriptor);
  ::chmod(path, S_IRUSR | S_IRGRP | S_IROTH);
  const DeviceOverride override('B', path);
  SgPassThroughVolumes volumes;
  const VolumeRef volume = volumes.Open('B');
  EXPECT_NE(volume, NO_VOLUME);
  volumes.Close(volume);
  ::unlink(path);
}

TEST(SgVolumes, RefusesMissingNodesAndClosedVolumes) {
  const DeviceOverride override('B', "/nonexistent/hlx-device");
  SgPassThroughVolumes volumes;
  EXPECT_EQ(volumes.Open('B'), NO_VOLUME);
  EXPECT_EQ(volumes.Open('A'), NO_VOLUME);
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48);
  EXPECT_EQ(volumes.Execute(NO_VOLUME, block), PASSTHROUGH_ERROR_INVALID_HANDLE);
}

struct VanishCase {
  const char* name;
  int error;
  std::uint32_t reported;
  bool reopened;
};

// A volume on a stand-in node whose requests go to a scripted kernel.
class SgNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(volume, NO_VOLUME); }
  void TearDown() override { volumes.Close(volume); }

  TemporaryNode node;
  DeviceOverride override{'B', node.Path()};
  ScriptedSgIo kernel;
  SgPassThroughVolumes volumes{kernel.Call()};
  VolumeRef volume = volumes.Open('B');
  const ino_t before = node.Inode();
};

class SgVanishedNode : public SgNodeTest, public ::testing::WithParamInterface<VanishCase> {};

// The device leaves the system and comes back as a new node at the same path; the request that met the
// old descriptor fails, and only a device that said it is gone is looked for again at its node.
TEST_P(SgVanishedNode, IsOpenedAgainUnderTheSameVolumeOnlyWhenTheDeviceIsGone) {
  const VanishCase& c = GetParam();
  node.Replace();
  ASSERT_NE(node.Inode(), before);

  kernel.Queue({SgIoAnswer::Refused(c.error)});
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48);
  EXPECT_EQ(volumes.Execute(volume, block), c.reported);
  EXPECT_EQ(volumes.Execute(volume, block), PASSTHROUGH_OK);

  const auto calls = kernel.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].node, before);
  EXPECT_EQ(calls[1].descriptor, calls[0].descriptor) << "the volume keeps its reference";
  EXPECT_EQ(calls[1].node, c.reopened ? node.Inode() : before);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SgVanishedNode,
    ::testing::Values(VanishCase{"NoDevice", ENODEV, PASSTHROUGH_ERROR_GEN_FAILURE, true},
                      VanishCase{"NoSuchDeviceOrAddress", ENXIO, PASSTHROUGH_ERROR_GEN_FAILURE, true},
                      VanishCase{"IoErrorKeepsTheOpenNode", EIO, PASSTHROUGH_ERROR_IO_DEVICE, false},
                      VanishCase{"OtherErrorKeepsTheOpenNode", EINVAL, PASSTHROUGH_ERROR_GEN_FAILURE, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SgNodeTest, NodeThatIsNotBackYetIsLookedForAgainAtTheNextLoss) {
  node.Remove();

  kernel.Queue({SgIoAnswer::Refused(ENODEV), SgIoAnswer::Refused(ENODEV)});
  PassThroughRequestBlock block = BlockFor(SCSI_IOCTL_DATA_IN, 48);
  EXPECT_EQ(volumes.Execute(volume, block), PASSTHROUGH_ERROR_GEN_FAILURE);  // the node is not there
  node.Replace();
  EXPECT_EQ(volumes.Execute(volume, block), PASSTHROUGH_ERROR_GEN_FAILURE);  // still the old device
  EXPECT_EQ(volumes.Execute(volume, block), PASSTHROUGH_OK);

  const auto calls = kernel.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].node, before);
  EXPECT_EQ(calls[2].node, node.Inode());
  EXPECT_EQ(calls[2].descriptor, calls[0].descriptor);
}

}  // namespace
}  // namespace hlx::platform

namespace hlx::platform {
namespace {

// CAP_SYS_RAWIO is bit 17 of the effective set; root's full set has it, an ordinary user's empty set not.
TEST(FirmwareWriteRight, ComesFromTheRawIoCapability) {
  EXPECT_TRUE(EffectiveCapabilitiesAllowRawIo("Name:\tx\nCapInh:\t0000000000000000\nCapEff:\t000001ffffffffff\n"));
  EXPECT_TRUE(EffectiveCapabilitiesAllowRawIo("CapEff:\t0000000000020000\n"));
  EXPECT_FALSE(EffectiveCapabilitiesAllowRawIo("CapEff:\t0000000000000000\n"));
  EXPECT_FALSE(EffectiveCapabilitiesAllowRawIo("CapEff:\t000001fffffdffff\n"));
  EXPECT_FALSE(EffectiveCapabilitiesAllowRawIo("CapPrm:\t0000000000020000\n"));
}

}  // namespace
}  // namespace hlx::platform
