/*
 * Converts UTF-8 to UTF-16 in two passes: measure the wide length, then fill.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace hlx::platform {

std::wstring Utf16(const std::string& text) {
  if (text.empty()) return {};
  // An explicit byte count keeps the terminating null out of both lengths.
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideLength);
  return wide;
}

}  // namespace hlx::platform
