#pragma once
// The fixture of the job and discovery tests: a simulated world of drives behind the seams, the virtual
// clock (which sees held requests), the transfer buffers, and an owner that records what the worker posts.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "drive/scsi_transport.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "tests/recording_owner.h"
#include "update/job_worker.h"

namespace hlx::jobs_test {

using test_support::RecordingOwner;

class JobsFixture : public ::testing::Test {
 protected:
  JobsFixture() {
    platform::Platform seams;
    seams.clock = &clock;
    world.FillSeams(seams);
    scoped_ = std::make_unique<platform::ScopedSeams>(seams);
    clock.SetStallProbe(world.StallProbe());
    ResetTransportState();
    EXPECT_TRUE(AllocateTransferBuffers());
    AccessMethod = ACCESS_PASSTHROUGH;
  }
  ~JobsFixture() override {
    world.ReleaseAllHolds();
    worker.WaitUntilIdle(PREVIOUS_JOB_WAIT);
    CloseDriveHandle();
    ResetTransportState();
  }

  // Runs `code` for the drive at `letter` and waits for its end.
  bool RunJob(std::uint32_t code, char letter) {
    return worker.StartDriveJobForLetter(JobFor(code, letter), true) && worker.LastJobFinished();
  }
  static DriveJob JobFor(std::uint32_t code, char letter) {
    DriveJob job;
    job.code = code;
    job.drive.Letter = static_cast<std::uint8_t>(letter);
    return job;
  }
  // The trace lines' command bytes, without the target.
  std::vector<std::string> TracedOpcodes() {
    std::vector<std::string> ops;
    for (const auto& line : world.Trace().Lines()) ops.push_back(line.substr(line.find(' ') + 1, 2));
    return ops;
  }

  platform::fake::VirtualClock clock;
  sim::SimWorld world;
  RecordingOwner owner;
  JobWorker worker{owner};

 private:
  std::unique_ptr<platform::ScopedSeams> scoped_;
};

}  // namespace hlx::jobs_test
