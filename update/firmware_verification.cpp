#include "update/firmware_verification.h"

#include <algorithm>

#include "resources/texts.h"

namespace hlx {

namespace {

// INQUIRY data up to the end of the date.
constexpr std::size_t INQUIRY_VERSION_END = INQUIRY_DATE_OFFSET + DATE_TEXT_LENGTH;

constexpr char DRIVE_PLACEHOLDER[] = "%1";
constexpr char WRITTEN_PLACEHOLDER[] = "%2";
constexpr std::size_t PLACEHOLDER_LENGTH = 2;
constexpr char FIRST_PRINTABLE = ' ';
constexpr char LAST_PRINTABLE = '~';
constexpr char UNPRINTABLE_MARK = '?';

// The fields as the checks read them: each up to its first zero byte.
FirmwareVersion AsTexts(const FirmwareVersion& version) {
  return {TerminatedText(version.version.data(), std::min(version.version.size(), INQUIRY_REVISION_LENGTH)),
          TerminatedText(version.date.data(), std::min(version.date.size(), DATE_TEXT_LENGTH))};
}

// A version as the user reads it, "1.03 10/01/29". The drive's bytes may be anything: each byte that is
// not a printable ASCII character shows as '?', so the line never carries control codes or broken UTF-8.
std::string Shown(const FirmwareVersion& version) {
  std::string text = version.version + ' ' + version.date;
  for (char& c : text) {
    if (c < FIRST_PRINTABLE || c > LAST_PRINTABLE) c = UNPRINTABLE_MARK;
  }
  return text;
}

// The report text with its two placeholders filled in one pass over the text, so that a placeholder
// within the drive's own answer is never filled in turn.
std::string FilledReport(const std::string& drive, const std::string& written) {
  const std::string text = LoadText(IDS_FIRMWARE_NOT_TAKEN);
  std::string report;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, PLACEHOLDER_LENGTH, DRIVE_PLACEHOLDER) == 0) {
      report += drive;
      at += PLACEHOLDER_LENGTH;
    } else if (text.compare(at, PLACEHOLDER_LENGTH, WRITTEN_PLACEHOLDER) == 0) {
      report += written;
      at += PLACEHOLDER_LENGTH;
    } else {
      report += text[at++];
    }
  }
  return report;
}

}  // namespace

FirmwareProof ProveFirmwareTaken(std::span<const std::uint8_t> inquiry, const FirmwareVersion& written) {
  const FirmwareVersion image = AsTexts(written);
  const bool holdsVersion = inquiry.size() >= INQUIRY_VERSION_END;
  const FirmwareVersion drive = holdsVersion ? AsTexts(DriveFirmwareVersion(inquiry.data())) : FirmwareVersion{};
  if (holdsVersion && drive.version == image.version && drive.date == image.date) return {true, {}};
  return {false, FilledReport(Shown(drive), Shown(image))};
}

}  // namespace hlx
