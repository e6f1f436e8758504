/*
 * Looks texts up by a linear search of the generated table, taking the Japanese column only for
 * the Japanese set and English for any other language; the overloads without a language ask the
 * installed system facts.
 */
#include "resources/texts.h"

#include "platform/platform.h"
#include "resources/resource_tables.h"

namespace hlx {

std::uint16_t ResourceLanguageSet(std::uint16_t systemLanguage) {
  return systemLanguage == platform::LANG_ID_JAPANESE ? platform::LANG_ID_JAPANESE : platform::LANG_ID_ENGLISH_US;
}

std::uint16_t ResourceLanguageSet() {
  platform::SystemFacts* facts = platform::Seams().facts;
  // Without installed system facts every lookup falls back to English.
  return facts == nullptr ? platform::LANG_ID_ENGLISH_US : ResourceLanguageSet(facts->ResourceLanguage());
}

std::string LoadText(int id) { return LoadText(id, ResourceLanguageSet()); }

std::string LoadText(int id, std::uint16_t language) {
  const bool japanese = ResourceLanguageSet(language) == platform::LANG_ID_JAPANESE;
  for (const resource_tables::TextEntry& entry : resource_tables::Texts()) {
    if (entry.id == id) {
      return std::string(japanese ? entry.japanese : entry.english);
    }
  }
  return {};
}

}  // namespace hlx
