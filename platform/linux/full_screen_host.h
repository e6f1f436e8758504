#pragma once
// The full-screen terminal host, where the program links it (platform/linux/curses, with ncursesw): the
// Linux program does, the test programs do not. Declared weak, so that the native seams can ask whether
// it is there at all.

#include "platform/window_host.h"

namespace hlx::platform::linux_host {

// The host, made on the first call (on the user-interface thread), when the terminal can be drawn on;
// null otherwise.
WindowHost* FullScreenTerminalHost() __attribute__((weak));

}  // namespace hlx::platform::linux_host
