// The failure report, byte for byte, over both access methods: the command block that was sent and the
// sense code of the last request.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drive/command_failure.h"
#include "drive/drive_commands.h"
#include "tests/drive_test_fixture.h"

namespace hlx::drive_test {
namespace {

using platform::fake::AspiAnswer;

// One report case: a command that fails, the sense triple its answer carries, and the exact report
// text expected.
struct ReportCase {
  const char* name;
  std::function<bool()> failingCommand;
  SenseBytes sense;
  const char* expected;
};

// MainImagePiece: offset 256 gives bytes 3..5 as 00 01 00 and length 256 gives bytes 6..8 as 00 01
// 00. A six-byte INQUIRY still prints all twelve bytes. 0x80FFEE and sense key 0x85 print as 80 ff
// ee and 85, not sign-extended. Each byte is followed by a blank and each line ends in CRLF.
const ReportCase REPORT_CASES[] = {
    {"MainImagePiece", [] { return ScsiWriteBuffer(0xF0, 5, 256, 256); }, {0x05, 0x24, 0x00},
     "Command    : 3b 05 f0 00 01 00 00 01 00 00 00 00 \r\n"
     "Sense Code : 05-24-00\r\n"},
    {"SixByteCommandPrintsAllTwelveBytes", [] { return ScsiInquiry(48); }, {0x02, 0x04, 0x12},
     "Command    : 12 00 00 00 30 00 00 00 00 00 00 00 \r\n"
     "Sense Code : 02-04-12\r\n"},
    {"HighBytesAreNotSignExtended", [] { return ScsiReadBuffer(0xF1, 2, 0x80FFEE, 0x90); }, {0x85, 0x80, 0xFF},
     "Command    : 3c 02 f1 80 ff ee 00 00 90 00 00 00 \r\n"
     "Sense Code : 85-80-ff\r\n"},
};

struct MethodCase {
  const char* name;
  int method;
};

class CommandFailureTest : public DriveFixture,
                           public ::testing::WithParamInterface<std::tuple<ReportCase, MethodCase>> {
 protected:
  // Makes the next command fail with `sense` over the method in use.
  void FailNextWith(int method, const SenseBytes& sense) {
    // Over ASPI the failure is a completed request with SS_ERR and the sense attached; over
    // pass-through it is a CHECK CONDITION status with the same sense.
    const auto senseData = FixedSense(sense.key, sense.asc, sense.ascq);
    if (method == ACCESS_ASPI) {
      aspi.QueueAnswers({AspiAnswer::Completed(platform::SS_ERR, senseData)});
    } else {
      volumes.AnswerWith(SCSI_STATUS_CHECK_CONDITION, senseData);
    }
  }
  void Use(int method) {
    if (method == ACCESS_ASPI) {
      UseAspi();
    } else {
      UsePassThrough();
    }
  }
};

// The text starts non-empty to show that FormatCommandFailure replaces the string rather than
// appending to it.
TEST_P(CommandFailureTest, ReportsTheCommandAndItsSense) {
  const auto& [report, method] = GetParam();
  Use(method.method);
  FailNextWith(method.method, report.sense);
  ASSERT_FALSE(report.failingCommand());

  std::string text = "left over";
  FormatCommandFailure(text);
  EXPECT_EQ(text, report.expected);
}

INSTANTIATE_TEST_SUITE_P(Reports, CommandFailureTest,
                         ::testing::Combine(::testing::ValuesIn(REPORT_CASES),
                                            ::testing::Values(MethodCase{"PassThrough", ACCESS_PASSTHROUGH},
                                                              MethodCase{"Aspi", ACCESS_ASPI})),
                         [](const auto& test) {
                           // Names each run after both parts, such as MainImagePiece_Aspi.
                           return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
                         });

using FailureWithoutSenseTest = DriveFixture;

// The second request fails with no sense data. The report shows the WRITE BUFFER block but the
// sense left by the earlier TEST UNIT READY.
TEST_F(FailureWithoutSenseTest, AspiShowsTheSenseOfAnEarlierRequest) {
  UseAspi();
  aspi.QueueAnswers({AspiAnswer::Completed(platform::SS_ERR, FixedSense(0x02, 0x3A, 0x00)),
                     AspiAnswer::Completed(platform::SS_ERR)});
  ASSERT_FALSE(ScsiTestUnitReady());
  ASSERT_FALSE(ScsiWriteBuffer(0xFF, 5, 0, 256));

  std::string text;
  FormatCommandFailure(text);
  EXPECT_EQ(text,
            "Command    : 3b 05 ff 00 00 00 00 01 00 00 00 00 \r\n"
            "Sense Code : 02-3a-00\r\n");
}

// When the transport itself refuses the request, the report shows zeros instead of the earlier
// request's sense.
TEST_F(FailureWithoutSenseTest, PassThroughShowsZeros) {
  UsePassThrough();
  volumes.AnswerWith(SCSI_STATUS_CHECK_CONDITION, FixedSense(0x02, 0x3A, 0x00));
  ASSERT_FALSE(ScsiTestUnitReady());
  volumes.QueueErrors({platform::PASSTHROUGH_ERROR_GEN_FAILURE});
  ASSERT_FALSE(ScsiWriteBuffer(0xFF, 5, 0, 256));

  std::string text;
  FormatCommandFailure(text);
  EXPECT_EQ(text,
            "Command    : 3b 05 ff 00 00 00 00 01 00 00 00 00 \r\n"
            "Sense Code : 00-00-00\r\n");
}

}  // namespace
}  // namespace hlx::drive_test
