#pragma once
// ASPI seam: the ASPI for Win32 layer ("wnaspi32") with its two entry points and the completion event
// that a request names in SRB_PostProc. The request records are defined here, in the published ASPI
// layout, so that the drive layer fills them and the layer (or the simulated host adapters) reads them.

#include <cstdint>

#include "platform/clock.h"

namespace hlx::platform {

// ASPI command codes.
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
inline constexpr std::uint8_t SC_ABORT_SRB = 0x03;

// ASPI request flags.
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
inline constexpr std::uint8_t SRB_EVENT_NOTIFY = 0x40;

// ASPI status codes (SRB_Status, and the word that SendASPI32Command returns).
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_NO_ASPI = 0xE3;
inline constexpr std::uint8_t SS_ASPI_IS_BUSY = 0xE5;

// Host adapter status (SRB_HaStat) of a completed request: anything else says that the adapter, not the
// target, ended the request (selection time-out, bus reset, lost bus phase).
inline constexpr std::uint8_t HASTAT_OK = 0x00;

// The sense area of our request record: 24 bytes, of which 22 are announced to the layer.
inline constexpr std::uint8_t ASPI_SENSE_AREA_SIZE = 24;
inline constexpr std::uint8_t ASPI_SENSE_ANNOUNCED = 22;

#pragma pack(push, 1)
struct SrbExecScsiCmd {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t SRB_Target;
  std::uint8_t SRB_Lun;
  std::uint16_t SRB_Rsvd1;
  std::uint32_t SRB_BufLen;
  std::uint8_t* SRB_BufPointer;
  std::uint8_t SRB_SenseLen;
  std::uint8_t SRB_CDBLen;
  std::uint8_t SRB_HaStat;
  std::uint8_t SRB_TargStat;
  void* SRB_PostProc;
  std::uint8_t SRB_Rsvd2[20];
  std::uint8_t CDBByte[16];
  std::uint8_t SenseArea[ASPI_SENSE_AREA_SIZE];
};

struct SrbHaInquiry {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  std::uint8_t HA_Count;
  std::uint8_t HA_SCSI_ID;
  std::uint8_t HA_ManagerId[16];
  std::uint8_t HA_Identifier[16];
  std::uint8_t HA_Unique[16];
  std::uint16_t HA_Rsvd1;
};
// Asks the layer to give up a request it still holds (SRB_ToAbort names that request's record). The
// layer finishes the aborted request as usual: it writes its record and signals its completion event.
struct SrbAbort {
  std::uint8_t SRB_Cmd;
  std::uint8_t SRB_Status;
  std::uint8_t SRB_HaId;
  std::uint8_t SRB_Flags;
  std::uint32_t SRB_Hdr_Rsvd;
  void* SRB_ToAbort;
};
#pragma pack(pop)

static_assert(sizeof(SrbHaInquiry) == 60, "host adapter inquiry record is 60 bytes");
static_assert(sizeof(SrbAbort) == 8 + sizeof(void*), "abort record is the header and one pointer");

// GetASPI32SupportInfo: bits 8 to 15 are the status, bits 0 to 7 the number of host adapters.
inline constexpr unsigned ASPI_SUPPORT_STATUS_SHIFT = 8;
inline constexpr std::uint32_t ASPI_SUPPORT_BYTE_MASK = 0xFF;

// The event that a request names in SRB_PostProc; 0 means none.
using AspiEvent = std::intptr_t;

class AspiLayer {
 public:
  virtual ~AspiLayer() = default;
  // Loads the layer and looks up both entry points; false when any of the three fails. The layer stays
  // loaded for the life of the process. Nothing below may be called unless Load returned true.
  virtual bool Load() = 0;
  virtual bool IsLoaded() const = 0;
  virtual std::uint32_t GetSupportInfo() = 0;
  // SendASPI32Command with a request record (SrbExecScsiCmd, SrbHaInquiry or SrbAbort); returns the layer's status.
  virtual std::uint32_t SendCommand(void* request) = 0;
  // An unnamed, auto-reset event, not signalled; 0 when none can be made.
  virtual AspiEvent CreateCompletionEvent() = 0;
  // Waits until the layer signals the event or `timeout` passes (0: only looks); true when signalled.
  virtual bool WaitCompletionEvent(AspiEvent event, Milliseconds timeout) = 0;
  virtual void CloseCompletionEvent(AspiEvent event) = 0;
};

}  // namespace hlx::platform
