/*
 * Owns the simulated drives and wires each new one into the shared trace and into the volume and
 * ASPI seams its placement names. FillSeams then hands the world's volumes, ASPI layer and system
 * facts to a Platform. Hold control and writing received images loop over every drive. The
 * destructor releases any hold, so no request stays blocked once the world is gone.
 */
#include "sim/sim_world.h"

namespace hlx::sim {

SimWorld::SimWorld() = default;

SimWorld::~SimWorld() {
  // A request still held by a test that forgot to release it must not outlive its drive blocked.
  ReleaseAllHolds();
}

// Each drive lives behind a unique_ptr, so the returned reference and the ones given to volumes_
// and aspi_ stay valid as drives_ grows. A placement with neither a letter nor an ASPI address is
// still traced, but it is reachable only through Drives().
SimDrive& SimWorld::AddDrive(DriveConfig config, const DrivePlacement& placement) {
  drives_.push_back(std::make_unique<SimDrive>(std::move(config)));
  SimDrive& drive = *drives_.back();
  drive.AttachTrace(&trace_);
  if (placement.letter) volumes_.Attach(*placement.letter, drive, placement.volumeOpens, placement.leavesAtRestart);
  if (placement.aspi) aspi_.Attach(placement.aspi->adapter, placement.aspi->target, drive);
  return drive;
}

SimDrive& SimWorld::AddVolumeDrive(char letter, DriveConfig config) {
  DrivePlacement placement;
  placement.letter = letter;
  return AddDrive(std::move(config), placement);
}

SimDrive& SimWorld::AddAspiDrive(std::uint8_t adapter, std::uint8_t target, DriveConfig config) {
  DrivePlacement placement;
  placement.aspi = AspiPlacement{adapter, target};
  return AddDrive(std::move(config), placement);
}

void SimWorld::FillSeams(platform::Platform& seams) {
  seams.volumes = &volumes_;
  seams.aspi = &aspi_;
  seams.facts = &facts_;
}

bool SimWorld::IsHoldingRequest() const {
  for (const auto& drive : drives_) {
    if (drive->IsHolding()) return true;
  }
  return false;
}

// The lambda captures this, so the probe must not be called after the world is destroyed.
std::function<bool()> SimWorld::StallProbe() const {
  return [this] { return IsHoldingRequest(); };
}

void SimWorld::ReleaseAllHolds() {
  for (const auto& drive : drives_) drive->ReleaseAll();
}

// Keeps going after a failure so every drive with a folder gets its attempt. Only the first
// failure text reaches error, because allWritten is already false for later ones. A null error is
// allowed.
bool SimWorld::WriteReceivedImages(std::string* error) const {
  bool allWritten = true;
  for (const auto& drive : drives_) {
    if (drive->ReceivedFolder().empty()) continue;
    std::string failure;
    if (drive->WriteReceivedImages(drive->ReceivedFolder(), &failure)) continue;
    if (allWritten && error) *error = failure;
    allWritten = false;
  }
  return allWritten;
}

}  // namespace hlx::sim
