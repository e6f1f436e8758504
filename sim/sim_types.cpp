/*
 * Builds the sim's plain values: the fixed-format sense block a failing drive sends, and one Fault
 * for each action kind. Each Fault builder sets only the fields its action reads and leaves the
 * rest at the defaults in sim_types.h.
 */
#include "sim/sim_types.h"

namespace hlx::sim {

// Starts from all zeros, so every byte not named stays 0. For example, SENSE_MEDIUM_NOT_PRESENT
// gives 0x70 at byte 0, 0x02 at byte 2, 10 at byte 7, 0x3A at byte 12 and 0 at byte 13.
FixedSense MakeFixedSense(const Sense& sense) {
  FixedSense bytes{};
  bytes[0] = FIXED_SENSE_CURRENT;
  bytes[FIXED_SENSE_KEY_BYTE] = sense.key;
  bytes[FIXED_SENSE_ADDITIONAL_LENGTH_BYTE] = FIXED_SENSE_ADDITIONAL_LENGTH;
  bytes[FIXED_SENSE_ASC_BYTE] = sense.asc;
  bytes[FIXED_SENSE_ASCQ_BYTE] = sense.ascq;
  return bytes;
}

// count keeps its default of 1, so only the nth matching occurrence fails.
Fault FailNth(std::uint8_t opcode, unsigned nth, Sense sense, std::optional<std::uint8_t> bufferId) {
  Fault fault;
  fault.opcode = opcode;
  fault.bufferId = bufferId;
  fault.nth = nth;
  fault.action = FaultAction::Fail;
  fault.sense = sense;
  return fault;
}

// times becomes count: with nth 3 and times 2, occurrences 3 and 4 are refused.
Fault RefuseNth(std::uint8_t opcode, unsigned nth, std::uint32_t errorCode, unsigned times,
                std::optional<std::uint8_t> bufferId) {
  Fault fault;
  fault.opcode = opcode;
  fault.bufferId = bufferId;
  fault.nth = nth;
  fault.count = times;
  fault.action = FaultAction::Refuse;
  fault.refusal = errorCode;
  return fault;
}

// releaseFile stays empty, so the held request waits for the test to release it rather than for a
// file.
Fault HoldNth(std::uint8_t opcode, unsigned nth, std::optional<std::uint8_t> bufferId) {
  Fault fault;
  fault.opcode = opcode;
  fault.bufferId = bufferId;
  fault.nth = nth;
  fault.action = FaultAction::Hold;
  return fault;
}

}  // namespace hlx::sim
