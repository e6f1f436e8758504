#pragma once
// The session on Linux: the system's session manager holds off sleep, idle actions and shutdown for a
// mode dialog's run, the way the dialog's answers to the system's queries do on Windows, and restarts the
// computer after a successful update where the program runs over real drives. Without a manager the run
// goes on unheld, and the restart is left to `inner` (which asks the user to restart by hand, or reports
// the simulation's restart).

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/session_manager.h"
#include "platform/own_text.h"
#include "platform/session.h"

namespace hlx::platform::linux_host {

// What the user is told once where no session manager can be reached.
// Said once the run has something to hold off or restart (its first firmware write), not before.
inline constexpr OwnText NO_SESSION_MANAGER_LINE{
    "uphlxqv40ze_gui: no system bus or logind here: sleep is not blocked during the update, and the computer "
    "must be restarted by hand afterwards",
    "uphlxqv40ze_gui: システムバスまたは logind がありません: アップデート中のスリープは防げません。"
    "アップデート後はコンピューターを手動で再起動してください"};
inline constexpr char RESTART_HANDED_OVER_LINE[] = "uphlxqv40ze_gui: the computer restarts now";

// The inhibitors of a run, as logind names them.
inline constexpr char HOLD_SLEEP[] = "sleep";
inline constexpr char HOLD_IDLE[] = "idle";
inline constexpr char HOLD_SHUTDOWN[] = "shutdown";

enum class RestartBy { SessionManager, InnerSession };

class ManagedSession final : public Session {
 public:
  // `manager` may be null. `restartBy` says who restarts: the manager (the program over real drives), or
  // `inner` whatever the manager (the simulation, which never restarts anything).
  // `managerMissing`: a manager was asked for and could not be reached, which the user is told (once)
  // when the update begins.
  ManagedSession(std::unique_ptr<SessionManager> manager, Session& inner, RestartBy restartBy,
                 bool managerMissing = false);
  ~ManagedSession() override;

  bool QueryScreenSaverActive(std::int32_t& active) override { return inner_.QueryScreenSaverActive(active); }
  void SetScreenSaverActive(bool active) override { inner_.SetScreenSaverActive(active); }
  void RequestRestart(RestartKind kind) override;
  // The manager holds the whole session: the window plays no part.
  void HoldOffForRun(WindowRef window, const std::string& why) override;
  void UpdateBegins() override;
  void AllowShutdown() override;
  void EndRun() override;

 private:
  void Release(const std::string& what);

  std::unique_ptr<SessionManager> manager_;
  Session& inner_;
  RestartBy restartBy_;
  std::mutex mutex_;
  bool missingUntold_ = false;  // guarded by mutex_
  std::map<std::string, int> holds_;  // inhibitor descriptors by what they hold off; guarded by mutex_
};

// The manager on the bus that HLX_LOGIND_BUS names or, where it is not set and `systemBusAllowed`, on the
// system's bus. `missing` when one was to be asked and none could be reached (or the program was built
// without one); neither where no bus may be asked.
struct ConfiguredSessionManager {
  std::unique_ptr<SessionManager> manager;
  bool missing = false;
};
ConfiguredSessionManager ConnectConfiguredSessionManager(bool systemBusAllowed);

}  // namespace hlx::platform::linux_host
