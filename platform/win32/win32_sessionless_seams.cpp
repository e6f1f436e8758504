// The Windows seams without the session, the window host over real Win32 dialogs included.

#include "platform/platform.h"
#include "platform/reopening_volumes.h"
#include "platform/win32/win32_seams.h"
#include "platform/win32/win32_window_host.h"

namespace hlx::platform {

Platform NativeSeamsWithoutSession() {
  static Win32Clock clock;
  static Win32PassThroughVolumes deviceVolumes;
  // A volume whose device went away (a drive that re-enumerates at its restart) is opened again by its letter.
  static ReopeningVolumes volumes(deviceVolumes);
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

// Windows asks no session manager: the dialog answers the system's queries itself, and the run is held by
// the system's own power holds, which never restart anything; the restart stays the simulation's report.
Session& SimulationSession(Session& inner) {
  static Win32PowerHolds holds;
  static HeldSession session(holds, inner);
  return session;
}

}  // namespace hlx::platform
