// The updater's own cost per command and per whole update, against a simulated drive that answers at
// once: what the program adds to the time the drive itself needs.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "tools/sample_images.h"
#include "update/firmware_transfer.h"
#include "update/image_file.h"
#include "update/job_worker.h"
#include "update/update_decision.h"

namespace {

class SilentOwner final : public hlx::JobOwner {
 public:
  void PostJobDone(std::uintptr_t, std::intptr_t) override {}
  int ShowOwnedMessage(const std::string&, const std::string&, unsigned) override { return hlx::win::IDOK; }
};

// The simulated drive at E, the virtual clock and the real files, installed for one benchmark.
struct Bench {
  Bench() {
    hlx::platform::Platform seams;
    seams.clock = &clock;
    seams.files = hlx::platform::NativeSeams().files;
    world.FillSeams(seams);
    hlx::platform::InstallSeams(seams);
    hlx::ResetTransportState();
    hlx::AllocateTransferBuffers();
    hlx::AccessMethod = hlx::ACCESS_PASSTHROUGH;
    drive = &world.AddVolumeDrive('E');
    hlx::DriveHandle = world.Volumes().Open('E');
  }
  ~Bench() {
    world.Volumes().Close(hlx::DriveHandle);
    hlx::ResetTransportState();
  }
  hlx::platform::fake::VirtualClock clock;
  hlx::sim::SimWorld world;
  hlx::sim::SimDrive* drive = nullptr;
};

void BM_WriteBufferCommand(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    // Offset 0 starts the main image afresh each time, which the drive accepts.
    benchmark::DoNotOptimize(hlx::ScsiWriteBuffer(hlx::BUFFER_MAIN, hlx::WRITE_BUFFER_MODE_DOWNLOAD_SAVE, 0, 256));
  }
}
BENCHMARK(BM_WriteBufferCommand);

void BM_WholeUpdate(benchmark::State& state) {
  Bench bench;
  const auto dir = std::filesystem::temp_directory_path() / ("hlx-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  hlx::tools::WriteSampleImages(dir.string(), {}, error);
  hlx::ApprovedUpdate approved;
  const hlx::FirmwareImage main((dir / hlx::tools::SampleImageName(hlx::tools::SampleImageKind::Main)).string(),
                                hlx::MAIN_IMAGE_SIZE);
  const hlx::FirmwareImage loader((dir / hlx::tools::SampleImageName(hlx::tools::SampleImageKind::Loader)).string(),
                                  hlx::LOADER_IMAGE_SIZE);
  approved.main.assign(main.Bytes().begin(), main.Bytes().end());
  approved.loader.assign(loader.Bytes().begin(), loader.Bytes().end());
  approved.mainRead = main.IsRead();
  approved.loaderRead = loader.IsRead();
  SilentOwner owner;
  bench.drive->SetBusyPolls(0);
  for (auto _ : state) {
    if (!hlx::RunFirmwareUpdate(owner, approved)) state.SkipWithError("the update failed");
  }
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(bench.world.Trace().Size()),
                                                    benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WholeUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
