// The Windows test program hlx_gui_sim.exe: the real window host, message loop, files and named objects
// with simulated drives, which it needs. It starts from the native set without a session, so the only
// session it can have is the simulation's: a restart is reported, and the system's restart call is not
// even linked into it.

#include "app/simulated_drives.h"

namespace hlx {

bool SimulatedDrives::MakeSeams(platform::Platform& seams) {
  seams = platform::NativeSeamsWithoutSession();
  return InstallDriveFile(seams, true);
}

}  // namespace hlx
