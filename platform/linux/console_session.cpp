#include "platform/linux/console_session.h"

#include <cstdio>

namespace hlx::platform {

bool ConsoleSession::QueryScreenSaverActive(std::int32_t& active) {
  active = 0;
  return true;
}

void ConsoleSession::RequestRestart(RestartKind) {
  std::fputs(RESTART_REQUEST_LINE, stderr);
  std::fflush(stderr);
}

}  // namespace hlx::platform
