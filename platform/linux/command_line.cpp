// Linux hands a program its arguments one by one; the command line that the automatic-mode switch is
// looked for in is rebuilt from them, as Windows would have passed it.

#include "platform/platform.h"

namespace hlx::platform {

std::string ProcessCommandLine(int argc, const char* const* argv) { return JoinArguments(argc, argv); }

}  // namespace hlx::platform
