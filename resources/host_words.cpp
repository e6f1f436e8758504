/*
 * Fills the hosts' words from nine program texts, each looked up by id in the one given language
 * through LoadText, which yields an empty string for an id it does not find.
 */
#include "resources/host_words.h"

#include "resources/texts.h"

namespace hlx {

platform::HostWords LoadHostWords(std::uint16_t language) {
  platform::HostWords words;
  words.error = LoadText(IDS_ICON_ERROR, language);
  words.question = LoadText(IDS_ICON_QUESTION, language);
  words.warning = LoadText(IDS_ICON_WARNING, language);
  words.information = LoadText(IDS_ICON_INFORMATION, language);
  words.ok = LoadText(IDS_BUTTON_OK, language);
  words.cancel = LoadText(IDS_BUTTON_CANCEL, language);
  words.yes = LoadText(IDS_BUTTON_YES, language);
  words.no = LoadText(IDS_BUTTON_NO, language);
  words.bytesWritten = LoadText(IDS_BYTES_WRITTEN, language);
  return words;
}

}  // namespace hlx
