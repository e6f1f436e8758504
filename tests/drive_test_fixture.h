#pragma once
// The fixture of the drive tests: the recording pass-through seam, the fake ASPI layer and chosen system
// facts installed for one test, the transport's records back at their program-start values, and the
// transfer buffers allocated.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drive/scsi_transport.h"
#include "platform/fake/fake_aspi.h"
#include "platform/fake/fake_system_facts.h"
#include "platform/fake/recording_volumes.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"

namespace hlx::drive_test {

inline constexpr platform::VolumeRef TEST_VOLUME = 0x5A5A;
inline constexpr std::uint8_t SCSI_STATUS_GOOD = 0x00;
inline constexpr std::uint8_t SCSI_STATUS_CHECK_CONDITION = 0x02;

// Fixed-format sense data carrying key, ASC and ASCQ at their places (bytes 2, 12 and 13).
inline std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  std::vector<std::uint8_t> sense(PASSTHROUGH_SENSE_LENGTH, 0);
  sense[0] = 0x70;  // current error, fixed format
  sense[SENSE_KEY_BYTE] = key;
  sense[SENSE_ASC_BYTE] = asc;
  sense[SENSE_ASCQ_BYTE] = ascq;
  return sense;
}

// Names a parameterised case after its `name` field.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return test.param.name;
  }
};

class DriveFixture : public ::testing::Test {
 protected:
  DriveFixture() : seams_(platform::Platform{&clock, &volumes, &aspi, &facts}) {
    ResetTransportState();
    EXPECT_TRUE(AllocateTransferBuffers());
  }
  ~DriveFixture() override { ResetTransportState(); }

  void UsePassThrough() {
    AccessMethod = ACCESS_PASSTHROUGH;
    DriveHandle = TEST_VOLUME;
  }
  void UseAspi() {
    aspi.SetLoadable(true);
    aspi.Load();
    AccessMethod = ACCESS_ASPI;
  }

  platform::fake::VirtualClock clock;
  platform::fake::RecordingVolumes volumes;
  platform::fake::FakeAspi aspi;
  platform::fake::FakeSystemFacts facts;

 private:
  platform::ScopedSeams seams_;
};

}  // namespace hlx::drive_test
