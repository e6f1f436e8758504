#pragma once
// The information options of the command line (--help, --version), answered where the program has a
// console to answer on (Linux); the Windows program has none and runs as it always does.

#include <optional>
#include <string>

namespace hlx::platform {

// The program's exit code when an argument asked for information (or was an option it does not know,
// which is answered with the usage); nothing when the program is to run.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv);

// The file that --log FILE names, where every command sent to a drive is to be logged (Linux); nothing
// when no log is asked for, and always nothing on Windows.
std::optional<std::string> CommandLogOption(int argc, const char* const* argv);

}  // namespace hlx::platform
