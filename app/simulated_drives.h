#pragma once
// The seams the program runs over, and simulated drives when the environment variable HLX_SIM_DRIVES
// names a drive file. Three builds: the Linux program (native seams, or simulated drives when asked),
// the Windows program (native seams only, no simulation in it) and the Windows test program
// hlx_gui_sim.exe (simulated drives only, and no way to restart the machine).

#include <memory>

#include "platform/platform.h"

namespace hlx {

class SimulatedDrives {
 public:
  SimulatedDrives();
  ~SimulatedDrives();
  SimulatedDrives(const SimulatedDrives&) = delete;
  SimulatedDrives& operator=(const SimulatedDrives&) = delete;

  // Fills `seams` with the set the program runs over: with a drive file named, the simulated drives and
  // a session that reports a restart instead of performing it take the native ones' place. False, with
  // the reason on standard error, when the drive file cannot be used (or the build needs one and none is
  // named).
  bool MakeSeams(platform::Platform& seams);
  // Writes the images that the drives received into the folders that the drive file names; false, with
  // the reason on standard error, when one could not be written.
  bool WriteReceivedImages();
  // Whether the program runs over the drives of a drive file.
  bool Simulating() const;

 private:
  // Installs the drives of the file that HLX_SIM_DRIVES names over `seams`. Without a name: true when
  // the drive file is optional (nothing is installed), false when it is required.
  bool InstallDriveFile(platform::Platform& seams, bool required);
  // Where the drive file names no language, the simulated system speaks the language of `system`.
  void SpeakLanguageOf(platform::SystemFacts& system);

  struct Simulation;
  std::unique_ptr<Simulation> simulation_;
};

}  // namespace hlx
