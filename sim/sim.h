#pragma once
// The simulated drive, its transports and the drive file loader: everything the tests, the demo and the
// end-to-end checks use in place of a real drive.
//
// Typical use in a test:
//   hlx::sim::SimWorld world;
//   hlx::sim::SimDrive& drive = world.AddVolumeDrive('E');
//   hlx::platform::Platform seams = ...;  world.FillSeams(seams);
//   clock.SetStallProbe(world.StallProbe());
//   drive.AddFault(hlx::sim::FailNth(0x3B, 100, {0x03, 0x0C, 0x00}, 0xF0));

#include "sim/sim_aspi.h"
#include "sim/sim_drive.h"
#include "sim/sim_firmware.h"
#include "sim/sim_json.h"
#include "sim/sim_passthrough.h"
#include "sim/sim_trace.h"
#include "sim/sim_types.h"
#include "sim/sim_world.h"
