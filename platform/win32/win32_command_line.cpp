// Windows keeps the command line whole, the program's own path at its start, exactly as it was given:
// that text is what the automatic-mode switch is looked for in, not the arguments that the C runtime
// splits from it.

#include "platform/platform.h"

#include <windows.h>

namespace hlx::platform {

std::string ProcessCommandLine(int, const char* const*) { return GetCommandLineA(); }

}  // namespace hlx::platform
