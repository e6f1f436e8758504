#pragma once
// The handler's command path: one SCSI command as the kernel's user-space target hands it over (its
// command block and the pieces of its data phase) is answered by a simulated drive, through the same
// SimDrive::Submit that the in-process pass-through seam uses, so that both give the same answers and the
// same trace lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sim/sim_drive.h"
#include "sim/sim_types.h"
#include "tools/tcmu_drive/tcmu_layout.h"

namespace hlx::tcmu {

// One piece of a command's data phase, in this process's memory.
struct DataSegment {
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
};

struct CommandAnswer {
  std::uint8_t scsiStatus = sim::SCSI_STATUS_GOOD;
  std::array<std::uint8_t, layout::ANSWER_SENSE_SIZE> sense{};  // fixed-format sense data on CHECK CONDITION
};

// CHECK CONDITION with `sense` as fixed-format sense data.
CommandAnswer CheckConditionAnswer(const sim::Sense& sense);

// A request that the drive file's faults refuse at the transport never reaches a drive; a device behind
// the kernel cannot refuse that way, so it answers with hardware error, logical unit communication
// failure. This is the one answer in which the two paths differ.
inline constexpr sim::Sense SENSE_TRANSPORT_REFUSED{0x04, 0x08, 0x00};

// Whether the command moves data from the host to the drive. The ring does not say which way the data
// goes; the command does. Of the commands the drive knows only WRITE BUFFER takes data; every other
// command with a data phase returns data (a command the drive does not know is refused either way).
bool TakesDataFromHost(std::uint8_t opcode);

// Runs one command on `drive`, traced as sent to `target`. A data-out phase is gathered from `data`
// before the drive sees it; a data-in phase is scattered back into `data`, zeros where the drive wrote
// nothing, so that no byte of an earlier command goes back to the host. A command without data phase
// is carried as a data-out of length 0, as the pass-through seam carries it.
CommandAnswer ServeCommand(sim::SimDrive& drive, std::string_view target, std::span<const std::uint8_t> cdb,
                           std::span<const DataSegment> data);

}  // namespace hlx::tcmu
