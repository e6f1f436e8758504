#pragma once
// Plain types shared by the simulated drive and its two transports: the request as the drive sees it,
// its outcome, sense triples and the faults a test or a drive file can ask for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/passthrough.h"

namespace hlx::sim {

inline constexpr std::size_t SIM_CDB_SIZE = 12;
using Cdb = std::array<std::uint8_t, SIM_CDB_SIZE>;

// Sense key, additional sense code and qualifier, as the drive reports them in fixed-format sense data.
struct Sense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  friend bool operator==(const Sense&, const Sense&) = default;
};

inline constexpr Sense SENSE_GOOD{0x00, 0x00, 0x00};
inline constexpr Sense SENSE_NOT_READY_OFFLINE{0x02, 0x04, 0x12};
inline constexpr Sense SENSE_MEDIUM_NOT_PRESENT{0x02, 0x3A, 0x00};
inline constexpr Sense SENSE_INVALID_OPCODE{0x05, 0x20, 0x00};
inline constexpr Sense SENSE_INVALID_FIELD_IN_CDB{0x05, 0x24, 0x00};

// Fixed-format sense data as the drive sends it.
inline constexpr std::size_t FIXED_SENSE_LENGTH = 18;
inline constexpr std::uint8_t FIXED_SENSE_CURRENT = 0x70;
inline constexpr std::uint8_t FIXED_SENSE_ADDITIONAL_LENGTH = 10;
inline constexpr std::size_t FIXED_SENSE_KEY_BYTE = 2;
inline constexpr std::size_t FIXED_SENSE_ADDITIONAL_LENGTH_BYTE = 7;
inline constexpr std::size_t FIXED_SENSE_ASC_BYTE = 12;
inline constexpr std::size_t FIXED_SENSE_ASCQ_BYTE = 13;
using FixedSense = std::array<std::uint8_t, FIXED_SENSE_LENGTH>;
FixedSense MakeFixedSense(const Sense& sense);

// The commands the drive knows; every other opcode is refused as invalid.
inline constexpr std::uint8_t SIM_OP_TEST_UNIT_READY = 0x00;
inline constexpr std::uint8_t SIM_OP_INQUIRY = 0x12;
inline constexpr std::uint8_t SIM_OP_START_STOP_UNIT = 0x1B;
inline constexpr std::uint8_t SIM_OP_WRITE_BUFFER = 0x3B;
inline constexpr std::uint8_t SIM_OP_READ_BUFFER = 0x3C;
inline constexpr std::uint8_t SIM_OP_READ_TOC = 0x43;
inline constexpr std::uint8_t SIM_OP_GET_EVENT_STATUS = 0x4A;
inline constexpr std::uint8_t SIM_OP_READ_DISC_INFO = 0x51;
inline constexpr std::uint8_t SIM_OP_READ_TRACK_INFO = 0x52;

// SCSI status bytes the drive returns.
inline constexpr std::uint8_t SCSI_STATUS_GOOD = 0x00;
inline constexpr std::uint8_t SCSI_STATUS_CHECK_CONDITION = 0x02;

// The data direction as the request carried it (pass-through knows only in and out).
enum class Direction { In, Out, None };

// One command as it reaches the drive: the 12 CDB bytes and the data phase the transport set up.
struct SimRequest {
  Cdb cdb{};
  Direction direction = Direction::None;
  std::uint8_t* data = nullptr;  // data-in lands here, data-out is read from here
  std::uint32_t length = 0;      // transfer length the transport announced
};

enum class Outcome { Ok, Fail, Refused };

struct SimResult {
  Outcome outcome = Outcome::Ok;
  Sense sense{};                                     // the check condition's sense when Fail
  std::uint32_t refusal = platform::PASSTHROUGH_OK;  // the transport's error code when Refused
};

// What a fault does to the requests it matches. A failed or refused command never reaches the drive model:
// it changes nothing (no block is taken) and does not count as a poll after the firmware restart.
enum class FaultAction {
  Fail,    // the drive answers CHECK CONDITION with `sense` instead of carrying out the command
  Refuse,  // the transport refuses the attempt with `refusal`; the drive never sees it
  Hold,    // the request blocks inside the transport until the test releases it, then runs normally
};

// Matches commands by opcode and, for READ BUFFER and WRITE BUFFER only, by buffer id. Every attempt that
// arrives at the transport and matches counts as one occurrence (a refused attempt and its retry are two);
// the fault applies to occurrences nth .. nth + count - 1, counted from 1.
struct Fault {
  std::uint8_t opcode = 0;
  std::optional<std::uint8_t> bufferId;
  unsigned nth = 1;
  unsigned count = 1;
  FaultAction action = FaultAction::Fail;
  Sense sense{};
  std::uint32_t refusal = platform::PASSTHROUGH_ERROR_IO_DEVICE;
  // Hold only: when set, a held request waits until this file exists instead of until the test releases
  // it, so that a test can hold a program that runs in another process.
  std::string releaseFile;
};

// Beside a release file, the marker that a held request creates when it starts to wait.
inline constexpr char HELD_MARKER_SUFFIX[] = ".held";

// Convenience builders for the three kinds.
Fault FailNth(std::uint8_t opcode, unsigned nth, Sense sense, std::optional<std::uint8_t> bufferId = std::nullopt);
// `times` consecutive attempts from the nth on are refused (2 = the pass-through retry is refused too).
Fault RefuseNth(std::uint8_t opcode, unsigned nth, std::uint32_t errorCode = platform::PASSTHROUGH_ERROR_IO_DEVICE,
                unsigned times = 1, std::optional<std::uint8_t> bufferId = std::nullopt);
Fault HoldNth(std::uint8_t opcode, unsigned nth, std::optional<std::uint8_t> bufferId = std::nullopt);

}  // namespace hlx::sim
