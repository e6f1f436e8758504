// The single retry after an I/O device error, on Linux: the drive layer over the SG_IO backend with a
// scripted kernel. An EIO refusal or a bus/device reset is tried once more with the same command; every
// other failure, and a second one, ends the request at once with the failure the report shows.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "drive/command_failure.h"
#include "drive/scsi_transport.h"
#include "platform/fake/fake_aspi.h"
#include "platform/fake/fake_system_facts.h"
#include "platform/fake/virtual_clock.h"
#include "platform/linux/sg_io_translation.h"
#include "platform/linux/sg_passthrough.h"
#include "platform/platform.h"
#include "tests/drive_test_fixture.h"
#include "tests/scripted_sg_io.h"

namespace hlx::drive_test {
namespace {

using test_support::DeviceOverride;
using test_support::ScriptedSgIo;
using test_support::SgIoAnswer;
using test_support::TemporaryNode;

constexpr char LETTER = 'E';
// WRITE BUFFER of one main-image block, the command sent most often.
constexpr CommandBlock MAIN_BLOCK = {0x3B, 0x05, 0xF0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint32_t MAIN_BLOCK_LENGTH = 256;
constexpr char MAIN_BLOCK_LINE[] = "Command    : 3b 05 f0 00 01 00 00 01 00 00 00 00 \r\n";

constexpr unsigned short HOST_OK = platform::sg::HOST_STATUS_OK;
constexpr unsigned short HOST_TIME_OUT = 0x03;  // "DID_TIME_OUT"

const SgIoAnswer IO_ERROR = SgIoAnswer::Refused(EIO);
const SgIoAnswer DEVICE_GONE = SgIoAnswer::Refused(ENODEV);
const SgIoAnswer OUT_OF_MEMORY = SgIoAnswer::Refused(ENOMEM);
const SgIoAnswer BUS_RESET = SgIoAnswer::Done(platform::sg::HOST_STATUS_RESET);
const SgIoAnswer TIMED_OUT = SgIoAnswer::Done(HOST_TIME_OUT);
const SgIoAnswer GOOD = SgIoAnswer::Done(HOST_OK);
const SgIoAnswer OFFLINE = SgIoAnswer::Done(HOST_OK, SCSI_STATUS_CHECK_CONDITION, FixedSense(0x02, 0x04, 0x12));

class LinuxRetryFixture : public ::testing::Test {
 protected:
  LinuxRetryFixture() {
    ResetTransportState();
    EXPECT_TRUE(AllocateTransferBuffers());
    AccessMethod = ACCESS_PASSTHROUGH;
    DriveHandle = volumes.Open(LETTER);
    EXPECT_NE(DriveHandle, platform::NO_VOLUME);
  }
  ~LinuxRetryFixture() override {
    volumes.Close(DriveHandle);
    ResetTransportState();
  }

  TemporaryNode node;
  DeviceOverride override{LETTER, node.Path()};
  ScriptedSgIo kernel;
  platform::SgPassThroughVolumes volumes{kernel.Call()};
  platform::fake::VirtualClock clock;
  platform::fake::FakeAspi aspi;
  platform::fake::FakeSystemFacts facts;
  platform::ScopedSeams seams{platform::Platform{&clock, &volumes, &aspi, &facts}};
};

struct RetryCase {
  const char* name;
  std::vector<SgIoAnswer> answers;
  std::size_t calls;
  bool completed;
  std::string sense;  // the sense line of the failure report, when the command failed
};

class LinuxRetryTest : public LinuxRetryFixture, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(LinuxRetryTest, RepeatsTheSameCommandOnceAfterAnIoErrorOrAReset) {
  const RetryCase& c = GetParam();
  for (const SgIoAnswer& answer : c.answers) kernel.Queue({answer});

  EXPECT_EQ(SendCommand(10, DIR_OUT, MAIN_BLOCK_LENGTH, MAIN_BLOCK), c.completed);

  const auto calls = kernel.Calls();
  ASSERT_EQ(calls.size(), c.calls);
  for (const auto& call : calls) {
    EXPECT_EQ(call.cdb, std::vector<std::uint8_t>(MAIN_BLOCK.begin(), MAIN_BLOCK.begin() + 10));
    EXPECT_EQ(call.direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(call.length, MAIN_BLOCK_LENGTH);
    EXPECT_EQ(call.descriptor, calls[0].descriptor);
  }
  if (c.completed) {
    EXPECT_EQ(LastStatus, platform::SS_COMP);
    return;
  }
  EXPECT_EQ(LastStatus, platform::SS_ERR);
  std::string report;
  FormatCommandFailure(report);
  EXPECT_EQ(report, MAIN_BLOCK_LINE + c.sense + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LinuxRetryTest,
    ::testing::Values(
        RetryCase{"IoErrorOnceThenDone", {IO_ERROR, GOOD}, 2, true, ""},
        RetryCase{"IoErrorTwiceFails", {IO_ERROR, IO_ERROR}, 2, false, "Sense Code : 00-00-00"},
        RetryCase{"ResetOnceThenDone", {BUS_RESET, GOOD}, 2, true, ""},
        RetryCase{"ResetTwiceFails", {BUS_RESET, BUS_RESET}, 2, false, "Sense Code : 00-00-00"},
        RetryCase{"IoErrorThenResetFails", {IO_ERROR, BUS_RESET, GOOD}, 2, false, "Sense Code : 00-00-00"},
        // The repeat is judged like any other request: by its status byte and its sense.
        RetryCase{"IoErrorThenTheDriveAnswersWithSense", {IO_ERROR, OFFLINE}, 2, false, "Sense Code : 02-04-12"},
        // Everything else fails at once, as before.
        RetryCase{"HostTimeOutIsNotRepeated", {TIMED_OUT, GOOD}, 1, false, "Sense Code : 00-00-00"},
        RetryCase{"VanishedDeviceIsNotRepeated", {DEVICE_GONE, GOOD}, 1, false, "Sense Code : 00-00-00"},
        RetryCase{"OtherRefusalIsNotRepeated", {OUT_OF_MEMORY, GOOD}, 1, false, "Sense Code : 00-00-00"},
        RetryCase{"CheckConditionIsNotRepeated", {OFFLINE, GOOD}, 1, false, "Sense Code : 02-04-12"}),
    CaseName());

}  // namespace
}  // namespace hlx::drive_test
