#pragma once
// Faults for the drive's restart after its firmware is written: armed by the drive's request observer
// when the last block of the main image arrives, so their occurrences count only the commands that
// follow it (the identity block, then the poll), however many came before in the mode under test.

#include <memory>
#include <utility>
#include <vector>

#include "drive/drive_commands.h"
#include "sim/sim.h"
#include "update/firmware_files.h"
#include "update/firmware_transfer.h"

namespace hlx::test_support {

inline constexpr std::uint32_t LAST_MAIN_BLOCK_OFFSET = MAIN_IMAGE_SIZE - MAIN_BLOCK_SIZE;

inline bool IsLastMainBlock(const sim::SimRequest& request) {
  constexpr std::size_t BUFFER_ID_BYTE = 2;
  constexpr std::size_t OFFSET_BYTE = 3;
  const std::uint32_t offset = (std::uint32_t{request.cdb[OFFSET_BYTE]} << 16) |
                               (std::uint32_t{request.cdb[OFFSET_BYTE + 1]} << 8) | request.cdb[OFFSET_BYTE + 2];
  return request.cdb[0] == OP_WRITE_BUFFER && request.cdb[BUFFER_ID_BYTE] == BUFFER_MAIN &&
         offset == LAST_MAIN_BLOCK_OFFSET;
}

// Adds `faults` to `drive` once, when the last main-image block reaches it.
inline void AddFaultsAfterTheMainImage(sim::SimDrive& drive, std::vector<sim::Fault> faults) {
  auto armed = std::make_shared<bool>(false);
  drive.SetRequestObserver([&drive, armed, faults = std::move(faults)](const sim::SimRequest& request) {
    if (*armed || !IsLastMainBlock(request)) return;
    *armed = true;
    for (const sim::Fault& fault : faults) drive.AddFault(fault);
  });
}

// TEST UNIT READY and INQUIRY refused at the transport for the poll's first `cycles` cycles, as by a
// drive that leaves the system while it resets (each refused once per attempt: `attempts` is 2 where the
// transport retries the refusal).
inline std::vector<sim::Fault> AwayForCycles(unsigned cycles, std::uint32_t refusal = platform::PASSTHROUGH_ERROR_GEN_FAILURE,
                                             unsigned attempts = 1) {
  return {sim::RefuseNth(OP_TEST_UNIT_READY, 1, refusal, cycles * attempts),
          sim::RefuseNth(OP_INQUIRY, 1, refusal, cycles * attempts)};
}

// TEST UNIT READY and INQUIRY answered "not ready, logical unit communication failure" for the poll's
// first `cycles` cycles, as by the kernel's SCSI target while the drive behind it does not answer.
inline constexpr sim::Sense UNIT_COMMUNICATION_FAILURE{0x02, 0x08, 0x00};
inline std::vector<sim::Fault> UnreachableForCycles(unsigned cycles) {
  std::vector<sim::Fault> faults = {sim::FailNth(OP_TEST_UNIT_READY, 1, UNIT_COMMUNICATION_FAILURE),
                                    sim::FailNth(OP_INQUIRY, 1, UNIT_COMMUNICATION_FAILURE)};
  for (sim::Fault& fault : faults) fault.count = cycles;
  return faults;
}

}  // namespace hlx::test_support
