#pragma once
// The fixture of the automatic-mode tests: simulated drives, the headless host, in-memory named objects,
// a recording session, the virtual clock, and the sample image pair in a scratch directory that is the
// current directory for the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/scsi_transport.h"
#include "platform/fake/fake_named_objects.h"
#include "platform/fake/headless_host.h"
#include "platform/fake/recording_session.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "tools/sample_images.h"
#include "update/job_worker.h"

namespace hlx::ui_test {

// Pass-through volumes of the simulated world whose letter stops opening after a number of opens, and
// which may deny the right to write firmware.
class FlakyVolumes final : public platform::PassThroughVolumes {
 public:
  explicit FlakyVolumes(platform::PassThroughVolumes& inner) : inner_(inner) {}
  platform::VolumeRef Open(char letter) override {
    if (letter == failingLetter && opens_++ >= opensBeforeFailure) return platform::NO_VOLUME;
    return inner_.Open(letter);
  }
  void Close(platform::VolumeRef volume) override { inner_.Close(volume); }
  std::uint32_t Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) override {
    return inner_.Execute(volume, block);
  }
  bool CanWriteFirmware() override { return canWriteFirmware; }
  char failingLetter = '\0';
  bool canWriteFirmware = true;
  int opensBeforeFailure = 0;

 private:
  platform::PassThroughVolumes& inner_;
  int opens_ = 0;
};

// The seams of a run on the headless host over the simulated world, with `volumes` in front of the
// world's own; the clock watches the world for held requests.
struct HeadlessRun {
  sim::SimWorld& world;
  platform::PassThroughVolumes& volumes;
  platform::fake::VirtualClock& clock;
  platform::fake::HeadlessHost& host;
  platform::fake::FakeNamedObjects& named;
  platform::fake::RecordingSession& session;
};
std::unique_ptr<platform::ScopedSeams> InstallHeadlessSeams(const HeadlessRun& run);

class AutoModeFixture : public ::testing::Test {
 public:
  AutoModeFixture();
  ~AutoModeFixture() override;

  // Writes the sample pair (with `fields`) into the scratch directory.
  void WriteImages(const tools::SampleImageFields& fields = {});
  // Runs the program's automatic mode to its end; returns the exit code.
  int RunAutomaticMode();
  // The text ids of the message boxes shown so far, in order (a box with a suffix counts by its text).
  std::vector<int> BoxIds() const;
  std::string ImagePath(tools::SampleImageKind kind) const;

  platform::fake::VirtualClock clock;
  sim::SimWorld world;
  FlakyVolumes volumes{world.Volumes()};
  platform::fake::HeadlessHost host{&clock};
  std::shared_ptr<platform::fake::NamedObjectRegistry> registry = std::make_shared<platform::fake::NamedObjectRegistry>();
  platform::fake::FakeNamedObjects named{registry};
  platform::fake::RecordingSession session;
  std::filesystem::path scratch;

 private:
  std::filesystem::path previousDirectory_;
  std::unique_ptr<platform::ScopedSeams> seams_;
};

}  // namespace hlx::ui_test
