#include "resources/countdown.h"

#include <string_view>

#include "platform/system_facts.h"

namespace hlx {

namespace {

constexpr std::string_view NUMBER_FIELD = "%d";

constexpr std::string_view SECONDS_FORMAT = "%d seconds";
constexpr std::string_view SECOND_FORMAT = "%d second";
// The Japanese format reads "remaining %d seconds"; the same text in UTF-8 and in Shift JIS.
constexpr std::string_view JAPANESE_FORMAT_UTF8 = "残り%d秒";
constexpr std::string_view JAPANESE_FORMAT_SHIFT_JIS = "\x8E\x63\x82\xE8%d\x95\x62";

// The counts that take the singular "second"; every other count, negative ones included, is plural.
bool IsSingular(int remainingSeconds) { return remainingSeconds == 1 || remainingSeconds == 0; }

std::string_view EnglishFormat(int remainingSeconds) {
  return IsSingular(remainingSeconds) ? SECOND_FORMAT : SECONDS_FORMAT;
}

// Writes the number in place of the format's "%d". A "%" byte is never part of a two-byte Shift JIS
// character, so the search is safe in both encodings.
std::string ApplyFormat(std::string_view format, int value) {
  std::string text(format);
  const std::size_t field = text.find(NUMBER_FIELD);
  if (field != std::string::npos) {
    text.replace(field, NUMBER_FIELD.size(), std::to_string(value));
  }
  return text;
}

bool CountsInJapanese(unsigned oemCodePage) { return oemCodePage == platform::OEM_CODE_PAGE_JAPANESE; }

}  // namespace

std::string FormatCountdown(int remainingSeconds, unsigned oemCodePage) {
  return ApplyFormat(CountsInJapanese(oemCodePage) ? JAPANESE_FORMAT_UTF8 : EnglishFormat(remainingSeconds),
                     remainingSeconds);
}

std::string FormatCountdownOemBytes(int remainingSeconds, unsigned oemCodePage) {
  return ApplyFormat(CountsInJapanese(oemCodePage) ? JAPANESE_FORMAT_SHIFT_JIS : EnglishFormat(remainingSeconds),
                     remainingSeconds);
}

}  // namespace hlx
