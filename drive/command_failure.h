#pragma once
// The two-line report of a failed drive command: the command block that was sent and the sense code
// that came back, read from the last request. Call it before any other command is sent.

#include <string>

namespace hlx {

void FormatCommandFailure(std::string& report);

}  // namespace hlx
