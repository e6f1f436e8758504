// The version decision: whether the main image is newer than the firmware in the drive, and the version
// fields it reads from the drive's INQUIRY data and from the main image.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "update/firmware_files.h"
#include "update/image_file.h"

namespace hlx {

namespace {

// A decimal number as written in a version text, kept as its digits so that two texts compare exactly
// and independently of any locale: "1.10" and "1.1" are the same number.
struct DecimalNumber {
  bool negative = false;
  std::string whole;     // without leading zeros
  std::string fraction;  // without trailing zeros
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The blanks that a numeric conversion skips before the number.
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::size_t SkipLeadingBlanks(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && IsLeadingBlank(text[at])) ++at;
  return at;
}

// Reads an optional sign at `at`; true for a minus.
bool TakeSign(const std::string& text, std::size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) return text[at++] == '-';
  return false;
}

std::string TakeDigits(const std::string& text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return text.substr(start, at - start);
}

std::string WithoutLeadingZeros(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

std::string WithoutTrailingZeros(const std::string& digits) {
  const std::size_t last = digits.find_last_not_of('0');
  return last == std::string::npos ? std::string() : digits.substr(0, last + 1);
}

// The longest leading decimal number of `text`: blanks skipped, optional sign, digits, optional point and
// digits. A text without such a number gives 0.
DecimalNumber LeadingDecimal(const std::string& text) {
  std::size_t at = SkipLeadingBlanks(text);
  const bool negative = TakeSign(text, at);
  std::string whole = TakeDigits(text, at);
  std::string fraction;
  if (at < text.size() && text[at] == '.') {
    ++at;
    fraction = TakeDigits(text, at);
  }
  if (whole.empty() && fraction.empty()) return {};
  DecimalNumber number{negative, WithoutLeadingZeros(whole), WithoutTrailingZeros(fraction)};
  if (number.whole.empty() && number.fraction.empty()) number.negative = false;  // -0 is 0
  return number;
}

// -1, 0 or 1 as the magnitude of `a` is below, equal to or above that of `b`.
int CompareMagnitude(const DecimalNumber& a, const DecimalNumber& b) {
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  if (const int c = a.whole.compare(b.whole); c != 0) return c < 0 ? -1 : 1;
  // Without trailing zeros, fractions compare as plain texts: "03" < "1" and "1" < "12".
  if (const int c = a.fraction.compare(b.fraction); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

bool IsAtMost(const DecimalNumber& a, const DecimalNumber& b) {
  if (a.negative != b.negative) return a.negative;
  const int magnitude = CompareMagnitude(a, b);
  return a.negative ? magnitude >= 0 : magnitude <= 0;
}

// The integer written by the leading digits of `text` (blanks skipped, optional sign); 0 without digits.
long long LeadingInteger(const std::string& text) {
  constexpr long long DECIMAL_BASE = 10;
  std::size_t at = SkipLeadingBlanks(text);
  const bool negative = TakeSign(text, at);
  long long value = 0;
  for (const char digit : TakeDigits(text, at)) value = value * DECIMAL_BASE + (digit - '0');
  return negative ? -value : value;
}

// The six digits of a "YY/MM/DD" date, without the separators, read as one integer: "10/01/29" is 100129.
long long DateAsInteger(const std::string& date) {
  constexpr std::array<std::size_t, 6> DATE_DIGIT_POSITIONS = {0, 1, 3, 4, 6, 7};
  std::string digits;
  for (const std::size_t position : DATE_DIGIT_POSITIONS) digits += position < date.size() ? date[position] : '\0';
  return LeadingInteger(TerminatedText(digits.data(), digits.size()));
}

std::string VersionText(const std::string& version) {
  return TerminatedText(version.data(), std::min<std::size_t>(version.size(), INQUIRY_REVISION_LENGTH));
}

}  // namespace

bool IsUpdateNeeded(const FirmwareVersion& drive, const FirmwareVersion& image) {
  const std::string driveVersion = VersionText(drive.version);
  const std::string imageVersion = VersionText(image.version);
  if (driveVersion != imageVersion) return !IsAtMost(LeadingDecimal(imageVersion), LeadingDecimal(driveVersion));
  return DateAsInteger(drive.date) < DateAsInteger(image.date);
}

FirmwareVersion DriveFirmwareVersion(const std::uint8_t* inquiry) {
  const char* text = reinterpret_cast<const char*>(inquiry);
  return {std::string(text + INQUIRY_REVISION_OFFSET, INQUIRY_REVISION_LENGTH),
          std::string(text + INQUIRY_DATE_OFFSET, DATE_TEXT_LENGTH)};
}

static_assert(IMAGE_VERSION_OFFSET + IMAGE_VERSION_LENGTH <= IMAGE_HEADER_END);

bool ImageFirmwareVersion(std::span<const std::uint8_t> image, FirmwareVersion& version) {
  if (image.size() < IMAGE_HEADER_END) return false;
  const char* text = reinterpret_cast<const char*>(image.data());
  version.version.assign(text + IMAGE_VERSION_OFFSET, IMAGE_VERSION_LENGTH);
  version.date.assign(text + IMAGE_DATE_OFFSET, IMAGE_DATE_LENGTH);
  return true;
}

bool ReadImageVersion(const std::string& path, FirmwareVersion& version) {
  std::vector<std::uint8_t> header;
  return ImageFile(path).ReadStart(IMAGE_HEADER_END, header) && ImageFirmwareVersion(header, version);
}

}  // namespace hlx
