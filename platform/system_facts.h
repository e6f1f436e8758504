#pragma once
// System-facts seam: which platform line runs the program, its OEM code page and the language
// that resource lookups choose.

#include <cstdint>

namespace hlx::platform {

inline constexpr int VER_PLATFORM_WIN32_WINDOWS = 1;  // the older consumer line: ASPI
inline constexpr int VER_PLATFORM_WIN32_NT = 2;       // the NT line: SCSI pass-through

inline constexpr std::uint16_t LANG_ID_ENGLISH_US = 0x0409;
inline constexpr std::uint16_t LANG_ID_JAPANESE = 0x0411;
inline constexpr unsigned OEM_CODE_PAGE_JAPANESE = 932;

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;
  // The platform id of the running system; 0 when it cannot be read.
  virtual int PlatformId() = 0;
  virtual unsigned OemCodePage() = 0;
  // The language of the resource set that lookups find: LANG_ID_JAPANESE or LANG_ID_ENGLISH_US.
  virtual std::uint16_t ResourceLanguage() = 0;
};

}  // namespace hlx::platform
