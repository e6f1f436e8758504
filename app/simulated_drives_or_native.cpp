// The Linux program: the native seams, or the simulated drives when a drive file is named.

#include "app/simulated_drives.h"

namespace hlx {

bool SimulatedDrives::MakeSeams(platform::Platform& seams) {
  seams = platform::NativeSeams();
  if (!InstallDriveFile(seams, false)) return false;
  // Over real drives, the system's session manager holds the run and restarts the computer.
  if (!Simulating()) seams.session = &platform::SystemSession();
  return true;
}

}  // namespace hlx
