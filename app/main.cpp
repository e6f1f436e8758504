// The program: the application object over the native seams, or over simulated drives where the build
// has them and HLX_SIM_DRIVES names a drive file.

#include "app/dialog_modes.h"
#include "app/simulated_drives.h"
#include "app/updater_app.h"
#include "platform/platform.h"

namespace {

constexpr int EXIT_SETUP_FAILED = 1;

}  // namespace

int main(int argc, char** argv) {
  hlx::platform::Platform seams = hlx::platform::NativeSeams();
  hlx::SimulatedDrives simulation;
  if (!simulation.InstallInto(seams)) return EXIT_SETUP_FAILED;
  hlx::platform::InstallSeams(seams);

  int exitCode = EXIT_SETUP_FAILED;
  {
    hlx::DialogModes modes;
    hlx::CUpdaterApp app(modes, hlx::platform::ProcessCommandLine(argc, argv));
    exitCode = app.Run();
  }
  simulation.WriteReceivedImages();
  return exitCode;
}
