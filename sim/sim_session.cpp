#include "sim/sim_session.h"

#include <iostream>

namespace hlx::sim {

bool SimSession::QueryScreenSaverActive(std::int32_t& active) {
  std::lock_guard lock(mutex_);
  active = saverActive_;
  return true;
}

void SimSession::SetScreenSaverActive(bool active) {
  std::lock_guard lock(mutex_);
  saverActive_ = active ? 1 : 0;
}

void SimSession::RequestRestart(platform::RestartKind) { std::cerr << SIM_RESTART_NOTICE << std::endl; }

}  // namespace hlx::sim
