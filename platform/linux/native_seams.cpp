// The Linux set of seams. There is no ASPI layer on Linux (the platform id is always that of the NT
// line). The window host is the full-screen terminal front end where the program has it and standard
// input and output are both terminals that it can draw on; the line-printing front end everywhere else
// (pipes, files, log collectors, terminals without cursor addressing). The clock tells that host of
// every wait, so that it draws its screen before the user-interface thread stands still and drops what
// was typed meanwhile.

#include <unistd.h>

#include "platform/linux/console_host.h"
#include "platform/linux/console_session.h"
#include "platform/linux/full_screen_host.h"
#include "platform/linux/locale_system_facts.h"
#include "platform/linux/managed_session.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/screen_around_waits.h"
#include "platform/linux/sg_passthrough.h"
#include "platform/linux/shm_named_objects.h"
#include "platform/linux/steady_clock.h"
#include "platform/platform.h"

namespace hlx::platform {

namespace {

WindowHost& ChooseWindowHost() {
  static linux_host::ConsoleHost lines;
  const bool onTerminal = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
  if (onTerminal && linux_host::FullScreenTerminalHost != nullptr)
    if (WindowHost* fullScreen = linux_host::FullScreenTerminalHost()) return *fullScreen;
  return lines;
}

// Both terminal hosts take part in the waits; any other host gets the plain clock.
Clock& ClockShownOn(WindowHost& host) {
  static SteadyClock steady;
  auto* screen = dynamic_cast<linux_host::ScreenAroundWaits*>(&host);
  if (screen == nullptr) return steady;
  static linux_host::ScreenAwareClock aware(steady, *screen);
  return aware;
}

}  // namespace

Platform NativeSeams() {
  static SgPassThroughVolumes volumes;
  static LocaleSystemFacts facts;
  static PosixFiles files;
  static ShmNamedObjects namedObjects;
  static ConsoleSession session;
  static WindowHost& host = ChooseWindowHost();
  static Clock& clock = ClockShownOn(host);
  Platform seams;
  seams.clock = &clock;
  seams.volumes = &volumes;
  seams.facts = &facts;
  seams.files = &files;
  seams.namedObjects = &namedObjects;
  seams.session = &session;
  seams.host = &host;
  return seams;
}

Session& SimulationSession(Session& inner) {
  static linux_host::ConfiguredSessionManager configured = linux_host::ConnectConfiguredSessionManager(false);
  static linux_host::ManagedSession session(std::move(configured.manager), inner, linux_host::RestartBy::InnerSession,
                                            configured.missing);
  return session;
}

Session& SystemSession(Session& inner) {
  static linux_host::ConfiguredSessionManager configured = linux_host::ConnectConfiguredSessionManager(true);
  static linux_host::ManagedSession session(std::move(configured.manager), inner, linux_host::RestartBy::SessionManager,
                                            configured.missing);
  return session;
}

}  // namespace hlx::platform
