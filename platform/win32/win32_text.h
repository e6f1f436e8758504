#pragma once
// Our texts are UTF-8; the wide-character calls of Windows take UTF-16.

#include <string>

namespace hlx::platform {

// `text` as UTF-16; empty when it is empty or not valid UTF-8.
std::wstring Utf16(const std::string& text);

}  // namespace hlx::platform
