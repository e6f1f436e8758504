// The program: the application object over the native seams, or over simulated drives when
// HLX_SIM_DRIVES names a drive file.

#include <iostream>
#include <memory>

#include "app/dialog_modes.h"
#include "app/updater_app.h"
#include "platform/platform.h"
#include "sim/sim_json.h"
#include "sim/sim_session.h"

namespace {

constexpr int EXIT_SETUP_FAILED = 1;

}  // namespace

int main(int argc, char** argv) {
  hlx::platform::Platform seams = hlx::platform::NativeSeams();
  hlx::sim::LoadedWorld simulation = hlx::sim::LoadWorldFromEnvironment();
  hlx::sim::SimSession simSession;
  if (!simulation.error.empty()) {
    std::cerr << hlx::sim::SIM_DRIVES_VARIABLE << ": " << simulation.error << std::endl;
    return EXIT_SETUP_FAILED;
  }
  if (simulation.world) {
    simulation.world->FillSeams(seams);
    seams.session = &simSession;
  }
  hlx::platform::InstallSeams(seams);

  int exitCode = EXIT_SETUP_FAILED;
  {
    hlx::DialogModes modes;
    hlx::CUpdaterApp app(modes, hlx::JoinCommandLine(argc, argv));
    exitCode = app.Run();
  }
  if (simulation.world) {
    std::string error;
    if (!simulation.world->WriteReceivedImages(&error)) std::cerr << error << std::endl;
  }
  return exitCode;
}
