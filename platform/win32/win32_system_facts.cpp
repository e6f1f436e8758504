#include "platform/win32/win32_seams.h"

#include <windows.h>

namespace hlx::platform {

namespace {
// The size field that the version query is called with: the ANSI record's full size.
constexpr DWORD VERSION_RECORD_SIZE = 148;
static_assert(sizeof(OSVERSIONINFOA) == VERSION_RECORD_SIZE, "OSVERSIONINFOA is 148 bytes");
}  // namespace

int Win32SystemFacts::PlatformId() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = VERSION_RECORD_SIZE;
  // The platform line is all we ask for, and GetVersionExA still answers it truthfully.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL known = GetVersionExA(&version);
#pragma GCC diagnostic pop
  return known ? static_cast<int>(version.dwPlatformId) : 0;
}

unsigned Win32SystemFacts::OemCodePage() { return GetOEMCP(); }

std::uint16_t Win32SystemFacts::ResourceLanguage() {
  // The resources exist in Japanese and US English; any other user-interface language finds English.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? LANG_ID_JAPANESE : LANG_ID_ENGLISH_US;
}

}  // namespace hlx::platform
