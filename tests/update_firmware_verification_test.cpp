// The proof of an update: the drive's INQUIRY revision and date after its restart against the version and
// date of the main image written, and the line that names both when they differ.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/fake/fake_system_facts.h"
#include "platform/platform.h"
#include "update/firmware_verification.h"

namespace hlx {
namespace {

constexpr std::size_t INQUIRY_LENGTH = 254;
using Inquiry = std::array<std::uint8_t, INQUIRY_LENGTH>;

// INQUIRY data as the drive answers it: identity, revision at byte 32, a blank, the date at byte 37.
Inquiry InquiryWith(const std::string& revision, const std::string& date) {
  Inquiry data{};
  const std::string text = "VORTANE BD-ROM  HLX-QV40";
  std::memcpy(&data[8], text.data(), text.size());
  std::memcpy(&data[32], revision.data(), std::min<std::size_t>(revision.size(), 4));
  data[36] = ' ';
  std::memcpy(&data[37], date.data(), std::min<std::size_t>(date.size(), 8));
  return data;
}

const FirmwareVersion WRITTEN{"1.03", "10/01/29"};

std::string Report(const std::string& drive, const std::string& written) {
  return "The drive did not take the new firmware.\r\nThe drive reports version " + drive +
         "; the version written is " + written + ".";
}

struct ProofCase {
  const char* name;
  Inquiry inquiry;
  FirmwareVersion written;
  bool taken;
  std::string report;  // English
};
void PrintTo(const ProofCase& test, std::ostream* out) { *out << test.name; }

class FirmwareProofTest : public ::testing::TestWithParam<ProofCase> {};

TEST_P(FirmwareProofTest, OnlyTheWrittenVersionAndDateProveTheUpdate) {
  const ProofCase& test = GetParam();
  const FirmwareProof proof = ProveFirmwareTaken(test.inquiry, test.written);
  EXPECT_EQ(proof.taken, test.taken);
  EXPECT_EQ(proof.report, test.report);
}

Inquiry WithBytes(Inquiry data, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) data[offset++] = byte;
  return data;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareProofTest,
    ::testing::Values(
        ProofCase{"TheWrittenVersion", InquiryWith("1.03", "10/01/29"), WRITTEN, true, ""},
        ProofCase{"TheOldVersion", InquiryWith("1.00", "09/12/01"), WRITTEN, false,
                  Report("1.00 09/12/01", "1.03 10/01/29")},
        // Newer than the image is still not what was written.
        ProofCase{"AThirdVersion", InquiryWith("1.05", "10/03/01"), WRITTEN, false,
                  Report("1.05 10/03/01", "1.03 10/01/29")},
        ProofCase{"TheWrittenVersionWithAnotherDate", InquiryWith("1.03", "10/01/28"), WRITTEN, false,
                  Report("1.03 10/01/28", "1.03 10/01/29")},
        // Equal as numbers, but not the text written.
        ProofCase{"TheSameNumberWrittenOtherwise", InquiryWith("1.3 ", "10/01/29"), WRITTEN, false,
                  Report("1.3  10/01/29", "1.03 10/01/29")},
        // Both fields end at their first zero byte, in the image as in the drive's answer.
        ProofCase{"ZeroEndedFieldsOnBothSides", WithBytes(InquiryWith("1.0", "10/01/29"), 35, {0}),
                  FirmwareVersion{std::string("1.0\0x", 4), "10/01/29"}, true, ""},
        ProofCase{"AnEmptyAnswer", Inquiry{}, WRITTEN, false, Report(" ", "1.03 10/01/29")},
        // The drive's bytes are shown, never obeyed: control codes, bytes beyond ASCII and placeholders.
        ProofCase{"UnprintableBytesInTheAnswer",
                  WithBytes(InquiryWith("1.03", "10/01/29"), 32, {'\r', '\n', 0xE3, 0x81}), WRITTEN, false,
                  Report("???? 10/01/29", "1.03 10/01/29")},
        ProofCase{"APlaceholderInTheAnswer", InquiryWith("%2%1", "10/01/29"), WRITTEN, false,
                  Report("%2%1 10/01/29", "1.03 10/01/29")}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FirmwareProof, AnAnswerTooShortToHoldTheDateProvesNothing) {
  const Inquiry full = InquiryWith("1.03", "10/01/29");
  EXPECT_TRUE(ProveFirmwareTaken({full.data(), 45}, WRITTEN).taken);
  const FirmwareProof shortAnswer = ProveFirmwareTaken({full.data(), 44}, WRITTEN);
  EXPECT_FALSE(shortAnswer.taken);
  EXPECT_EQ(shortAnswer.report, Report(" ", "1.03 10/01/29"));
}

TEST(FirmwareProof, TheReportIsInTheSystemsLanguage) {
  platform::fake::FakeSystemFacts facts;
  facts.language = platform::LANG_ID_JAPANESE;
  platform::Platform seams;
  seams.facts = &facts;
  platform::ScopedSeams installed(seams);
  EXPECT_EQ(ProveFirmwareTaken(InquiryWith("1.00", "09/12/01"), WRITTEN).report,
            "ドライブのファームウェアが更新されていません。\r\nドライブのバージョン: 1.00 09/12/01\r\n"
            "書き込んだバージョン: 1.03 10/01/29");
}

}  // namespace
}  // namespace hlx
