/*
 * Chooses the program's language and OEM code page from the locale variables. They are read again
 * on every query, so OemCodePage and ResourceLanguage each see the environment as it stands when
 * called.
 */
#include "platform/linux/locale_system_facts.h"

#include <cstdlib>
#include <string_view>

namespace hlx::platform {

namespace {

constexpr std::string_view JAPANESE = "ja";
// What may follow a language code in a locale name: territory, code set, modifier.
constexpr std::string_view AFTER_LANGUAGE = "_.@";

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// "ja" must be the whole language code: "ja" and "ja_JP.UTF-8" pass, but "jav" fails because 'v'
// is none of _ . @.
bool IsJapanese(std::string_view locale) {
  if (!locale.starts_with(JAPANESE)) return false;
  const std::string_view rest = locale.substr(JAPANESE.size());
  return rest.empty() || AFTER_LANGUAGE.find(rest.front()) != std::string_view::npos;
}

LocaleChoice CurrentChoice() {
  return ChooseFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace

LocaleChoice ChooseFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  // An empty LC_ALL or LC_MESSAGES falls through to the next variable. LANG is taken even when
  // empty and is then rejected below.
  const char* decisive = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  if (!IsSet(decisive) || !IsJapanese(decisive)) return {};
  return {LANG_ID_JAPANESE, OEM_CODE_PAGE_JAPANESE};
}

unsigned LocaleSystemFacts::OemCodePage() { return CurrentChoice().oemCodePage; }

std::uint16_t LocaleSystemFacts::ResourceLanguage() { return CurrentChoice().language; }

}  // namespace hlx::platform
