/*
 * Checks FormatCountdown and FormatCountdownOemBytes. Under every code page but 932 the text is
 * English, with a singular "second" for 1 and 0. Under code page 932 it is Japanese with no
 * plural, and the byte form is its Shift JIS encoding.
 */
#include <gtest/gtest.h>

#include <string>

#include "resources/countdown.h"

namespace hlx {
namespace {

constexpr unsigned US_OEM_CODE_PAGE = 437;
constexpr unsigned JAPANESE_OEM_CODE_PAGE = 932;

TEST(Countdown, EnglishIsSingularForOneAndZeroOnly) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {
      {46, "46 seconds"}, {45, "45 seconds"}, {2, "2 seconds"}, {1, "1 second"}, {0, "0 second"}, {-1, "-1 seconds"},
  };
  // Both forms must give the same text for the English cases, which hold no bytes above ASCII.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCountdown(c.seconds, US_OEM_CODE_PAGE), c.text) << c.seconds;
    EXPECT_EQ(FormatCountdownOemBytes(c.seconds, US_OEM_CODE_PAGE), c.text) << c.seconds;
  }
}

TEST(Countdown, EveryCodePageButJapaneseCountsInEnglish) {
  // Code page 0 is in the list, so an unknown code page also counts in English.
  for (unsigned codePage : {437u, 850u, 936u, 949u, 0u}) {
    EXPECT_EQ(FormatCountdown(45, codePage), "45 seconds") << codePage;
  }
}

TEST(Countdown, JapaneseCodePageCountsInJapaneseWithoutPlural) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{45, "残り45秒"}, {2, "残り2秒"}, {1, "残り1秒"}, {0, "残り0秒"}};
  // Each case tests only the text form; the byte form of Japanese is checked separately below.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCountdown(c.seconds, JAPANESE_OEM_CODE_PAGE), c.text) << c.seconds;
  }
}

TEST(Countdown, JapaneseOemBytesAreShiftJis) {
  // 残 = 8E 63, り = 82 E8, 秒 = 95 62 in code page 932.
  const std::string expected45 = "\x8E\x63\x82\xE8"
                                 "45"
                                 "\x95\x62";
  EXPECT_EQ(FormatCountdownOemBytes(45, JAPANESE_OEM_CODE_PAGE), expected45);
  const std::string expected0 = "\x8E\x63\x82\xE8"
                                "0"
                                "\x95\x62";
  EXPECT_EQ(FormatCountdownOemBytes(0, JAPANESE_OEM_CODE_PAGE), expected0);
}

}  // namespace
}  // namespace hlx
