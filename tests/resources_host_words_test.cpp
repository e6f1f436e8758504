// The words the terminal hosts draw around the program's texts, from the text tables: English as the
// hosts always drew them, Japanese for a Japanese user, and the bytes line filled in either order.

#include <gtest/gtest.h>

#include <string>

#include "platform/dialog_state.h"
#include "platform/linux/screen_model.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/host_words.h"
#include "resources/texts.h"

namespace hlx {
namespace {

using platform::LANG_ID_ENGLISH_US;
using platform::LANG_ID_JAPANESE;

// True only when all nine words match.
bool SameWords(const platform::HostWords& a, const platform::HostWords& b) {
  return a.error == b.error && a.question == b.question && a.warning == b.warning && a.information == b.information &&
         a.ok == b.ok && a.cancel == b.cancel && a.yes == b.yes && a.no == b.no && a.bytesWritten == b.bytesWritten;
}

// Installs `words` for the life of a test.
class InstalledWords {
 public:
  // Saves the installed words and points the seam at `words`. The destructor restores the saved
  // pointer, so even a failing test leaves the next one with the previous words. `words` must
  // outlive this object.
  explicit InstalledWords(const platform::HostWords& words) : previous_(platform::Seams().words) {
    platform::Seams().words = &words;
  }
  ~InstalledWords() { platform::Seams().words = previous_; }

 private:
  const platform::HostWords* previous_;
};

TEST(HostWords, EnglishTextsAreTheWordsTheHostsStartWith) {
  EXPECT_TRUE(SameWords(LoadHostWords(LANG_ID_ENGLISH_US), platform::EnglishHostWords()));
}

TEST(HostWords, BytesLineReadsTheSameInEnglishAsBeforeAndCarriesAllThreeNumbersInJapanese) {
  // 2304 of 2036480 is about 0.1% and prints as 0%; 1018240 is exactly half of 2036480, giving
  // 50%.
  EXPECT_EQ(platform::BytesWrittenLine(2304, 2036480), "written 2304 of 2036480 bytes (0%)");
  const platform::HostWords japanese = LoadHostWords(LANG_ID_JAPANESE);
  InstalledWords installed(japanese);
  // The Japanese line names the total before the written count, so its numbered placeholders are
  // filled out of argument order.
  EXPECT_EQ(platform::BytesWrittenLine(1018240, 2036480), "2036480 バイト中 1018240 バイト書き込み済み (50%)");
}

TEST(HostWords, PlaceholdersAreFilledByNumberAndOtherPercentSignsStay) {
  // %2 takes the second argument and %1 the first. A percent sign followed by a non-digit, or
  // standing at the end, stays as written.
  EXPECT_EQ(platform::FillPlaceholders("%2-%1 100% %x %", {"a", "b"}), "b-a 100% %x %");
  EXPECT_EQ(platform::FillPlaceholders("%3", {"a"}), "") << "a missing argument leaves nothing";
}

struct BoxWordsCase {
  unsigned type;
  const char* icon;
  const char* prompt;
};

TEST(HostWords, JapaneseBoxesNameTheirIconAndButtonsInJapaneseAndKeepTheirKeys) {
  const BoxWordsCase cases[] = {
      {win::MB_YESNO | win::MB_ICONINFORMATION, "情報", "[y] はい / [n] いいえ: "},
      {win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, "警告", "[o]k / [c] キャンセル: "},
      {win::MB_OK | win::MB_ICONHAND, "エラー", "[o]k: "},
  };
  const platform::HostWords japanese = LoadHostWords(LANG_ID_JAPANESE);
  InstalledWords installed(japanese);
  for (const BoxWordsCase& c : cases) {
    SCOPED_TRACE(c.type);
    // The bracketed keys y, n, o and c are the same as in English, so the same keystrokes answer a
    // box in either language; only the icon word and the button names change.
    EXPECT_EQ(platform::linux_host::IconWordOf(c.type), c.icon);
    EXPECT_EQ(platform::linux_host::KeyPrompt(platform::linux_host::ButtonsOf(c.type)), c.prompt);
  }
}

TEST(HostWords, EnglishPromptsKeepTheirKeysInsideTheWords) {
  using platform::linux_host::ButtonsOf;
  using platform::linux_host::KeyPrompt;
  // In English the key letter is the bracketed start of the word itself, as in [y]es.
  EXPECT_EQ(KeyPrompt(ButtonsOf(win::MB_YESNO)), "[y]es / [n]o: ");
  EXPECT_EQ(KeyPrompt(ButtonsOf(win::MB_OKCANCEL)), "[o]k / [c]ancel: ");
}

}  // namespace
}  // namespace hlx
