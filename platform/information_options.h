#pragma once
// The information options of the command line (--help, --version), answered where the program has a
// console to answer on (Linux); the Windows program has none and runs as it always does.

#include <optional>

#include "platform/platform.h"

namespace hlx::platform {

// The program's exit code when an argument asked for information (or was an option it does not know,
// which is answered with the usage); nothing when the program is to run.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv);

// Where --log FILE asks for it (Linux), puts a command log over the seams' pass-through volumes, for the
// life of the process; false, with one line that names the file and why, when it cannot be opened.
// Windows asks for none.
bool InstallCommandLogOption(int argc, const char* const* argv, Platform& seams);

}  // namespace hlx::platform
