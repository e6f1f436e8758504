// The Linux program: the native seams, or the simulated drives when a drive file is named.

#include "app/simulated_drives.h"

namespace hlx {

bool SimulatedDrives::MakeSeams(platform::Platform& seams) {
  seams = platform::NativeSeams();
  platform::SystemFacts& system = *seams.facts;
  if (!InstallDriveFile(seams, false)) return false;
  // Over real drives, the system's session manager holds the run and restarts the computer.
  if (!Simulating()) {
    seams.session = &platform::SystemSession(*seams.session);
    return true;
  }
  // The simulated system speaks the user's language (the locale's) unless the drive file names one.
  SpeakLanguageOf(system);
  return true;
}

}  // namespace hlx
