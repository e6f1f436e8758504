#include "sim/sim_session.h"

#include "platform/platform.h"
#include "platform/window_host.h"

#include <iostream>

namespace hlx::sim {

bool SimSession::QueryScreenSaverActive(std::int32_t& active) {
  std::lock_guard lock(mutex_);
  active = saverActive_;
  return true;
}

void SimSession::StartWithScreenSaver(bool active) {
  std::lock_guard lock(mutex_);
  saverActive_ = active ? 1 : 0;
}

void SimSession::SetScreenSaverActive(bool active) {
  std::lock_guard lock(mutex_);
  saverActive_ = active ? 1 : 0;
  std::cerr << (active ? SIM_SCREEN_SAVER_ON : SIM_SCREEN_SAVER_OFF) << std::endl;
}

// A simulated run ends where the computer would restart, as a real restart ends the program: after the
// report, with exit code 0. Nothing else in the simulation ever ends the program from outside.
void SimSession::RequestRestart(platform::RestartKind) {
  std::cerr << SIM_RESTART_NOTICE << std::endl;
  if (platform::WindowHost* host = platform::Seams().host) host->PostQuit(RESTARTED_EXIT_CODE);
}

}  // namespace hlx::sim
