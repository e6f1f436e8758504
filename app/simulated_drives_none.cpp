// The Windows program without simulated drives: it always reaches the real devices.

#include "app/simulated_drives.h"

namespace hlx {

struct SimulatedDrives::Simulation {};

SimulatedDrives::SimulatedDrives() = default;
SimulatedDrives::~SimulatedDrives() = default;

bool SimulatedDrives::MakeSeams(platform::Platform& seams) {
  seams = platform::NativeSeams();
  return true;
}

bool SimulatedDrives::WriteReceivedImages() { return true; }

}  // namespace hlx
