#pragma once
// The session of a simulated run: the screen-saver switch is kept in memory and a restart is reported on
// standard error, never performed.

#include <cstdint>
#include <mutex>

#include "platform/session.h"

namespace hlx::sim {

inline constexpr char SIM_RESTART_NOTICE[] = "simulation: the computer would restart now (not performed)";

class SimSession final : public platform::Session {
 public:
  bool QueryScreenSaverActive(std::int32_t& active) override;
  void SetScreenSaverActive(bool active) override;
  void RequestRestart(platform::RestartKind kind) override;

 private:
  std::mutex mutex_;
  std::int32_t saverActive_ = 0;
};

}  // namespace hlx::sim
