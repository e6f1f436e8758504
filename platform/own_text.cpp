/*
 * Picks the Japanese text only when system facts are installed and report the Japanese resource
 * language, and English otherwise.
 */
#include "platform/own_text.h"

#include "platform/platform.h"

namespace hlx::platform {

std::string InUserLanguage(const OwnText& text) {
  SystemFacts* facts = Seams().facts;
  const bool japanese = facts != nullptr && facts->ResourceLanguage() == LANG_ID_JAPANESE;
  return japanese ? text.japanese : text.english;
}

}  // namespace hlx::platform
