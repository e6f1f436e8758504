// The Linux set of seams. There is no ASPI layer on Linux (the platform id is always that of the NT
// line); the window host is the plain terminal front end.

#include "platform/linux/console_host.h"
#include "platform/linux/console_session.h"
#include "platform/linux/locale_system_facts.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/sg_passthrough.h"
#include "platform/linux/shm_named_objects.h"
#include "platform/linux/steady_clock.h"
#include "platform/platform.h"

namespace hlx::platform {

Platform NativeSeams() {
  static SteadyClock clock;
  static SgPassThroughVolumes volumes;
  static LocaleSystemFacts facts;
  static PosixFiles files;
  static ShmNamedObjects namedObjects;
  static ConsoleSession session;
  static linux_host::ConsoleHost host;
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

}  // namespace hlx::platform
