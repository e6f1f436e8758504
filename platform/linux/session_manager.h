#pragma once
// The system's session manager (systemd-logind over D-Bus), where the program links it
// (platform/linux/logind, with sd-bus): the Linux program does, statically linked builds cannot. Declared
// weak, so that the session can ask whether it is there at all.

#include <memory>
#include <string>

namespace hlx::platform::linux_host {

// The bus that tests and demonstrations name for a session manager of their own; the system's bus is
// used only where it is not set, and only by the program over real drives.
inline constexpr char SESSION_MANAGER_BUS_VARIABLE[] = "HLX_LOGIND_BUS";

class SessionManager {
 public:
  virtual ~SessionManager() = default;
  // A block inhibitor for `what` ("sleep", "idle", "shutdown"), held until the returned descriptor is
  // closed; -1 when the manager refused it (the reason is on standard error).
  virtual int Inhibit(const std::string& what, const std::string& why) = 0;
  // Asks the manager to restart the computer, letting it ask the user for authorisation; false when the
  // request was refused (the reason is on standard error).
  virtual bool Reboot() = 0;
};

// Connects to the session manager on the bus at `address`, or on the system's bus for an empty address;
// null where there is no such bus or no manager on it.
std::unique_ptr<SessionManager> ConnectSessionManager(const std::string& address) __attribute__((weak));

}  // namespace hlx::platform::linux_host
