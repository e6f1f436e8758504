#pragma once
// SCSI transport: carries one 12-byte command block at a time to the drive, over ASPI or over
// pass-through on the drive's open volume, and keeps the outcome of the last request (status, sense
// bytes, command block) for whoever judges or reports it. Process-wide records, one instance each:
// only one request may be in flight at any time, which the job worker guarantees.

#include <array>
#include <cstddef>
#include <cstdint>

#include "drive/drive_entry.h"
#include "platform/aspi.h"
#include "drive/aspi_exchange.h"
#include "platform/passthrough.h"

namespace hlx {

// How the drive is reached; chosen once per dialog from the platform id.
inline constexpr int ACCESS_NONE = 0;
inline constexpr int ACCESS_ASPI = 1;
inline constexpr int ACCESS_PASSTHROUGH = 2;

enum TransferDirection : int { DIR_OUT = 0, DIR_IN = 1, DIR_NONE = 2 };

// Where an ASPI request goes: the address that discovery walks, or the drive of the job (TargetAddress).
// Over pass-through every request goes to DriveHandle.
enum class Addressing { SelectedDrive, ScanAddress };

enum SenseClass : int {
  SENSE_NONE = 0,
  SENSE_OTHER = 1,
  SENSE_NO_MEDIUM = 3,
  SENSE_BECOMING_READY = 5,
  SENSE_COMM_TIMEOUT = 6,
  SENSE_POWER_ON_RESET = 7,
  SENSE_MEDIUM_CHANGED = 8,
  SENSE_INIT_REQUIRED = 9,
  SENSE_SELF_CONFIG_FAILED = 10,
  SENSE_NOT_READY_OFFLINE = 12,
  // Not ready, logical unit communication failure: what stands between us and the drive (a bridge, a
  // SCSI target passing commands on) answers for a drive that it cannot reach.
  SENSE_NOT_READY_COMM_FAILURE = 13,
};

inline constexpr std::size_t CDB_SIZE = 12;
using CommandBlock = std::array<std::uint8_t, CDB_SIZE>;

inline constexpr std::size_t TRANSFER_BUFFER_SIZE = 0x200000;  // 2 MiB each
inline constexpr std::uint8_t PASSTHROUGH_SENSE_LENGTH = 18;

// Sense key (the whole byte 2), additional sense code (byte 12) and its qualifier (byte 13).
struct SenseBytes {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  friend bool operator==(const SenseBytes&, const SenseBytes&) = default;
};
inline constexpr std::size_t SENSE_KEY_BYTE = 2;
inline constexpr std::size_t SENSE_ASC_BYTE = 12;
inline constexpr std::size_t SENSE_ASCQ_BYTE = 13;

struct ScsiAddress {
  std::uint8_t HaId = 0;
  std::uint8_t Target = 0;
  std::uint8_t Lun = 0;
  friend bool operator==(const ScsiAddress&, const ScsiAddress&) = default;
};


// --- the transport's records, private to drive/ ------------------------------------------------
// Owner: the thread that sends requests. That is the job worker while a job runs; the user-interface
// thread only while none runs (the job worker's starters wait for the previous job, and a waited job's
// outcome is read after its end), so at any moment one thread uses them.
// Set once per run by the set-up on the user-interface thread, before any job.
extern int AccessMethod;
extern std::uint8_t* ReadBuffer;   // every data-in transfer lands at its start
extern std::uint8_t* WriteBuffer;  // every data-out transfer leaves from its start
extern int LastStatus;             // ASPI status of the last request; SS_COMP (1) = completed
extern platform::SrbExecScsiCmd AspiRequest;
extern platform::PassThroughRequestBlock PassThroughRequest;
// Written by discovery on the user-interface thread while no job runs; jobs get their entry by value.
extern std::array<DriveEntry, DRIVE_TABLE_SIZE> DriveTable;
// The address that the ASPI scan walks: written by discovery between its probes, read by the probe job.
extern ScsiAddress ScanAddress;
// Where an ASPI request that is not scan-addressed goes: the drive of the job that sends. Set by the job
// worker from its job's drive entry before the job's first command; only the sending thread reads it.
extern ScsiAddress TargetAddress;
// The open volume of the drive: opened by a starter before its job, used by the job, closed by the job at
// its end or by the user-interface thread once the job has ended (never under a running request).
extern platform::VolumeRef DriveHandle;

// Allocates ReadBuffer and WriteBuffer (page-aligned, zeroed) if they are not allocated; false on failure.
bool AllocateTransferBuffers();
void ReleaseTransferBuffers();

// Chooses AccessMethod from the platform id, loading the ASPI layer on the older line. Failures are not shown.
void ChooseAccessMethod();

// Sends one command block. `cdbLength` (6, 10 or 12) is only announced; all 12 bytes are copied.
// Returns true when LastStatus is SS_COMP afterwards.
bool SendCommand(int cdbLength, TransferDirection direction, std::uint32_t transferLength,
                 const CommandBlock& cdb, Addressing addressing = Addressing::SelectedDrive);

// Whether the last request was refused before the drive answered it: the transport, the host adapter or
// the ASPI layer brought no SCSI status back (a device that is being enumerated again, a bus reset, a
// node that vanished, a request given up after its time-out). Such a request carries no sense of its own.
bool LastRequestRefused();

// The class of the last request's sense bytes.
SenseClass ClassifySense();
SenseClass ClassifySense(const SenseBytes& sense);

// The last request as the block that AccessMethod selects holds it.
CommandBlock LastCommandBlock();
SenseBytes LastSense();

// Puts every record above back to its program-start value (buffers released, ASPI layer untouched).
void ResetTransportState();

}  // namespace hlx
