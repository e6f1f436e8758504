/*
 * Answers platform, OEM code page and resource language from public fields that a test sets; the
 * defaults are the NT platform, code page 437 and US English.
 */
#pragma once
// System facts chosen by the test.

#include "platform/system_facts.h"

namespace hlx::platform::fake {

class FakeSystemFacts final : public SystemFacts {
 public:
  int PlatformId() override { return platformId; }
  unsigned OemCodePage() override { return oemCodePage; }
  std::uint16_t ResourceLanguage() override { return language; }

  int platformId = VER_PLATFORM_WIN32_NT;
  unsigned oemCodePage = 437;
  std::uint16_t language = LANG_ID_ENGLISH_US;
};

}  // namespace hlx::platform::fake
