// The Linux program: the native seams, or the simulated drives when a drive file is named.

#include "app/simulated_drives.h"

namespace hlx {

bool SimulatedDrives::MakeSeams(platform::Platform& seams) {
  seams = platform::NativeSeams();
  return InstallDriveFile(seams, false);
}

}  // namespace hlx
