#pragma once
// Simulated drives for the program, when the environment variable HLX_SIM_DRIVES names a drive file.
// Only the Linux program has them so far; the Windows program is built with a version that installs
// nothing, so that it always reaches the real devices.

#include <memory>

#include "platform/platform.h"

namespace hlx {

class SimulatedDrives {
 public:
  SimulatedDrives();
  ~SimulatedDrives();
  SimulatedDrives(const SimulatedDrives&) = delete;
  SimulatedDrives& operator=(const SimulatedDrives&) = delete;

  // Puts the simulated drives and a session that never restarts in place of the native ones when a drive
  // file is named. False, with the reason on standard error, when that file cannot be used.
  bool InstallInto(platform::Platform& seams);
  // Writes the images that the drives received into the folders that the drive file names; false, with
  // the reason on standard error, when one could not be written.
  bool WriteReceivedImages();

 private:
  struct Simulation;
  std::unique_ptr<Simulation> simulation_;
};

}  // namespace hlx
