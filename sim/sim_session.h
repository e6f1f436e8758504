#pragma once
// The session of a simulated run: the screen-saver switch is kept in memory, each change of it is
// reported on standard error (so that a test of the program can see it put back), and a restart is
// reported there too, never performed.

#include <cstdint>
#include <mutex>

#include "platform/session.h"

namespace hlx::sim {

inline constexpr char SIM_RESTART_NOTICE[] = "simulation: the computer would restart now (not performed)";
// The exit code of a simulated run that ended at the restart.
inline constexpr int RESTARTED_EXIT_CODE = 0;
inline constexpr char SIM_SCREEN_SAVER_ON[] = "simulation: screen saver on";
inline constexpr char SIM_SCREEN_SAVER_OFF[] = "simulation: screen saver off";

class SimSession final : public platform::Session {
 public:
  // The switch as the program finds it at its start (off unless the drive file says otherwise).
  void StartWithScreenSaver(bool active);

  bool QueryScreenSaverActive(std::int32_t& active) override;
  void SetScreenSaverActive(bool active) override;
  void RequestRestart(platform::RestartKind kind) override;

 private:
  std::mutex mutex_;
  std::int32_t saverActive_ = 0;
};

}  // namespace hlx::sim
