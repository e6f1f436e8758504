#include "platform/linux/console_session.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/window_host.h"

namespace hlx::platform {

bool ConsoleSession::QueryScreenSaverActive(std::int32_t& active) {
  active = 0;
  return true;
}

// The program never restarts the computer itself here. Once the user has been asked to, nothing is left
// to do in the dialog (its controls stay disabled after a successful update), so the program ends as a
// restart would end it.
void ConsoleSession::RequestRestart(RestartKind) {
  std::fputs(RESTART_REQUEST_LINE, stderr);
  std::fflush(stderr);
  if (WindowHost* host = Seams().host) host->PostQuit(EXIT_AFTER_RESTART_REQUEST);
}

}  // namespace hlx::platform
