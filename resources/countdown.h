#pragma once
// The countdown of the progress indicator. Its format is not a resource: it follows the system's OEM
// code page rather than the language set of the resources, so a Japanese dialog may count in English
// and an English one in Japanese.

#include <string>

namespace hlx {

// The countdown text for a number of remaining seconds, in UTF-8: "残り45秒" when the OEM code page is
// 932; otherwise "45 seconds", with the singular "second" for 1 and 0.
std::string FormatCountdown(int remainingSeconds, unsigned oemCodePage);

// The same text in the bytes of the OEM code page: Shift JIS for code page 932, plain ASCII otherwise.
std::string FormatCountdownOemBytes(int remainingSeconds, unsigned oemCodePage);

}  // namespace hlx
