// The Windows seams without the session, the window host over real Win32 dialogs included.

#include "platform/platform.h"
#include "platform/win32/win32_seams.h"
#include "platform/win32/win32_window_host.h"

namespace hlx::platform {

Platform NativeSeamsWithoutSession() {
  static Win32Clock clock;
  static Win32PassThroughVolumes volumes;
  static Win32AspiLayer aspi;
  static Win32SystemFacts facts;
  static Win32Files files;
  static Win32NamedObjects namedObjects;
  static Win32WindowHost host;
  Platform seams;
  seams.clock = &clock;
  seams.volumes = &volumes;
  seams.aspi = &aspi;
  seams.facts = &facts;
  seams.files = &files;
  seams.namedObjects = &namedObjects;
  seams.host = &host;
  return seams;
}

// Windows asks no session manager: the dialog answers the system's queries itself.
Session& SimulationSession(Session& inner) { return inner; }

}  // namespace hlx::platform
