#pragma once
// Session seam: the screen-saver switch and the system restart. The test double and the simulation
// only record; nothing behind this seam outside platform/win32 and platform/linux touches the machine.

#include <cstdint>
#include <string>

#include "platform/handles.h"

namespace hlx::platform {

enum class RestartKind {
  Plain,                 // the older line: ExitWindowsEx straight away
  WithShutdownPrivilege  // the NT line: enable the shutdown privilege first
};

class Session {
 public:
  virtual ~Session() = default;
  // Reads whether the screen saver is active into `active` (a 32-bit boolean as the system writes it);
  // false when the query fails, leaving `active` as the system left it.
  virtual bool QueryScreenSaverActive(std::int32_t& active) = 0;
  virtual void SetScreenSaverActive(bool active) = 0;
  // Asks the system to restart (forced). Returns when the request has been handed over (or refused).
  virtual void RequestRestart(RestartKind kind) = 0;

  // From the set-up of a mode dialog's run the computer neither sleeps nor shuts down, beyond what the
  // dialog's own answers to the system's queries can refuse: on Linux the session manager holds it off
  // (sleep, idle actions, shutdown); on Windows the system is kept awake and `window`, the dialog's, names
  // the reason for the refused shutdown. `why` is what a user who tries is shown. Called on the
  // user-interface thread, like the two below.
  virtual void HoldOffForRun(WindowRef /*window*/, const std::string& /*why*/) {}
  // The first firmware write is about to go out: from here on the run has something to hold off and,
  // once it succeeds, a restart to ask for.
  virtual void UpdateBegins() {}
  // The firmware has been written: a shutdown (the restart that follows) is welcome again.
  virtual void AllowShutdown() {}
  // The run has ended: nothing is held any more.
  virtual void EndRun() {}
};

}  // namespace hlx::platform
