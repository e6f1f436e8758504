#pragma once
// Pass-through volume seam: open a drive's volume by letter and execute one SCSI pass-through block on it.
// The block is filled completely by the drive layer; an implementation only carries it out and writes
// back the SCSI status and the sense bytes (Windows: DeviceIoControl; Linux: SG_IO; tests: the simulated drive).

#include <cstddef>
#include <cstdint>
#include <string>

namespace hlx::platform {

// The NT SCSI_PASS_THROUGH_DIRECT block, defined here from its published layout so that code above the
// platform layer can fill it without the Windows headers. Natural alignment gives Windows' layout on
// both i686 (44 bytes) and x86_64 (56 bytes); the Win32 backend checks this against the SDK's own.
struct ScsiPassThroughDirect {
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  std::uint32_t DataTransferLength;
  std::uint32_t TimeOutValue;
  void* DataBuffer;
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

inline constexpr std::size_t PASS_THROUGH_SENSE_SIZE = 32;

// The request as one block: the pass-through structure, a filler and the sense buffer that
// SenseInfoOffset points at. The whole block is the input and the output of one request.
struct PassThroughRequestBlock {
  ScsiPassThroughDirect Sptd;
  std::uint32_t Filler;
  std::uint8_t SenseBuffer[PASS_THROUGH_SENSE_SIZE];
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(ScsiPassThroughDirect) == 44, "pass-through structure must keep the i686 layout");
static_assert(offsetof(PassThroughRequestBlock, SenseBuffer) == 48, "sense buffer must sit at offset 48 on i686");
static_assert(sizeof(PassThroughRequestBlock) == 80, "request block must be 80 bytes on i686");
#endif

inline constexpr std::uint8_t SCSI_IOCTL_DATA_OUT = 0;
inline constexpr std::uint8_t SCSI_IOCTL_DATA_IN = 1;

// System error codes that the drive layer distinguishes (the Windows values; other backends map to them).
inline constexpr std::uint32_t PASSTHROUGH_OK = 0;
inline constexpr std::uint32_t PASSTHROUGH_ERROR_IO_DEVICE = 1117;   // the device reported an I/O error or was reset: retried once
inline constexpr std::uint32_t PASSTHROUGH_ERROR_GEN_FAILURE = 31;   // the request did not complete (time-out, lost device)
inline constexpr std::uint32_t PASSTHROUGH_ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t PASSTHROUGH_ERROR_ACCESS_DENIED = 5;  // the user may open the drive but not send this command (Linux: WRITE BUFFER needs root)
// The device behind an open volume has gone away (removed, or being enumerated again after a reset): the
// handle stays dead, and only a fresh open of the volume reaches the device that comes back.
inline constexpr std::uint32_t PASSTHROUGH_ERROR_DEV_NOT_EXIST = 55;
inline constexpr std::uint32_t PASSTHROUGH_ERROR_NO_SUCH_DEVICE = 433;
inline constexpr std::uint32_t PASSTHROUGH_ERROR_FILE_INVALID = 1006;  // the volume changed under the handle
inline constexpr std::uint32_t PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED = 1167;

// Whether `error` says that the device behind the volume has gone away.
constexpr bool VolumeDeviceGone(std::uint32_t error) {
  return error == PASSTHROUGH_ERROR_DEV_NOT_EXIST || error == PASSTHROUGH_ERROR_NO_SUCH_DEVICE ||
         error == PASSTHROUGH_ERROR_FILE_INVALID || error == PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED;
}

// An open volume; 0 means none.
using VolumeRef = std::intptr_t;
inline constexpr VolumeRef NO_VOLUME = 0;

class PassThroughVolumes {
 public:
  virtual ~PassThroughVolumes() = default;
  // Opens the volume of drive `letter` ('A' to 'Z') for reading and writing, shared; NO_VOLUME on failure.
  virtual VolumeRef Open(char letter) = 0;
  virtual void Close(VolumeRef volume) = 0;
  // Carries out one request. Returns PASSTHROUGH_OK when the request reached the drive and came back
  // (the block then holds ScsiStatus and, if the drive sent any, the sense bytes), else the error code.
  // A transfer that the host or driver reports as failed is an error even when ScsiStatus is 0.
  virtual std::uint32_t Execute(VolumeRef volume, PassThroughRequestBlock& block) = 0;
  // Whether this process may send the commands that write firmware (WRITE BUFFER). Where the system
  // lets only privileged processes do so, the updater says so before it starts instead of failing halfway.
  virtual bool CanWriteFirmware() { return true; }
  // Keeps the drive for this program alone while its firmware is written: no mount and no other program
  // that asks for the drive exclusively reaches it until the volume is closed. False, with nothing held,
  // when such a user has it already. Where the system offers no such hold, every volume counts as held.
  virtual bool HoldExclusive(VolumeRef) { return true; }
  // What the user knows the drive at `letter` by besides its letter (a device node); empty where the
  // letter is all there is.
  virtual std::string NodeName(char /*letter*/) { return {}; }
};

}  // namespace hlx::platform
