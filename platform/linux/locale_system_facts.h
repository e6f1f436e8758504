#pragma once
// System facts on Linux. The program behaves as on the NT line (pass-through; there is no ASPI here),
// and the language and OEM code page follow the locale: the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty decides, as it does for the messages of other programs.

#include <cstdint>

#include "platform/system_facts.h"

namespace hlx::platform {

inline constexpr unsigned OEM_CODE_PAGE_US = 437;

struct LocaleChoice {
  std::uint16_t language = LANG_ID_ENGLISH_US;
  unsigned oemCodePage = OEM_CODE_PAGE_US;
};

// Japanese ("ja", "ja_JP.UTF-8", "ja@..." and the like) gives Japanese and code page 932; everything
// else, an unset locale included, gives US English and code page 437. Null means "not set".
LocaleChoice ChooseFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

class LocaleSystemFacts final : public SystemFacts {
 public:
  int PlatformId() override { return VER_PLATFORM_WIN32_NT; }
  unsigned OemCodePage() override;
  std::uint16_t ResourceLanguage() override;
};

}  // namespace hlx::platform
