#pragma once
// One line for the user on standard error, from the Linux seams. A standard error that nobody reads any
// more loses the line and nothing else happens (the program ignores SIGPIPE).

#include <string>

namespace hlx::platform {

void ReportOnStandardError(const std::string& line);

}  // namespace hlx::platform
