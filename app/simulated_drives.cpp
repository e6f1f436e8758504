// The simulated drives of a drive file, shared by the Linux program and the Windows test program.

#include "app/simulated_drives.h"

#include <iostream>
#include <string>

#include "platform/reopening_volumes.h"
#include "sim/sim_json.h"

namespace hlx {

struct SimulatedDrives::Simulation {
  sim::LoadedWorld loaded;
  std::unique_ptr<platform::ReopeningVolumes> volumes;  // over the world's volumes
};

SimulatedDrives::SimulatedDrives() : simulation_(std::make_unique<Simulation>()) {}
SimulatedDrives::~SimulatedDrives() = default;

bool SimulatedDrives::InstallDriveFile(platform::Platform& seams, bool required) {
  simulation_->loaded = sim::LoadWorldFromEnvironment();
  if (!simulation_->loaded.error.empty()) {
    std::cerr << sim::SIM_DRIVES_VARIABLE << ": " << simulation_->loaded.error << std::endl;
    return false;
  }
  if (!simulation_->loaded.world) {
    if (required) {
      std::cerr << sim::SIM_DRIVES_VARIABLE << ": this program runs only against simulated drives; name a drive file"
                << std::endl;
    }
    return !required;
  }
  simulation_->loaded.world->FillSeams(seams);
  // The simulated volumes are opened again by their letter after their drive went away, as the
  // platforms' own volumes are.
  simulation_->volumes = std::make_unique<platform::ReopeningVolumes>(*seams.volumes);
  seams.volumes = simulation_->volumes.get();
  seams.session = &platform::SimulationSession(simulation_->loaded.world->Session());
  return true;
}

void SimulatedDrives::SpeakLanguageOf(platform::SystemFacts& system) {
  if (!simulation_->loaded.world) return;
  sim::SimSystemFacts& facts = simulation_->loaded.world->Facts();
  if (facts.languageNamed) return;
  facts.language = system.ResourceLanguage();
  facts.oemCodePage = system.OemCodePage();
}

bool SimulatedDrives::Simulating() const { return simulation_->loaded.world != nullptr; }

bool SimulatedDrives::WriteReceivedImages() {
  if (!simulation_->loaded.world) return true;
  std::string error;
  if (simulation_->loaded.world->WriteReceivedImages(&error)) return true;
  std::cerr << error << std::endl;
  return false;
}

}  // namespace hlx
