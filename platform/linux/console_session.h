#pragma once
// The session on Linux. There is no machine-wide screen-saver switch to read or change, so the query
// succeeds and reports "not active", which leaves nothing to switch back afterwards. A restart is never
// performed by this program: it asks the user on standard error to restart the computer, so that the
// drive comes up with its new firmware.

#include "platform/session.h"

namespace hlx::platform {

inline constexpr const char* RESTART_REQUEST_LINE =
    "restart requested: please restart the computer to start the new drive firmware\n";

inline constexpr int EXIT_AFTER_RESTART_REQUEST = 0;

class ConsoleSession final : public Session {
 public:
  bool QueryScreenSaverActive(std::int32_t& active) override;
  void SetScreenSaverActive(bool) override {}
  void RequestRestart(RestartKind kind) override;
};

}  // namespace hlx::platform
