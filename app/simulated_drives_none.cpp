// The program without simulated drives: it always reaches the real devices.

#include "app/simulated_drives.h"

namespace hlx {

struct SimulatedDrives::Simulation {};

SimulatedDrives::SimulatedDrives() = default;
SimulatedDrives::~SimulatedDrives() = default;

bool SimulatedDrives::InstallInto(platform::Platform&) { return true; }

bool SimulatedDrives::WriteReceivedImages() { return true; }

}  // namespace hlx
