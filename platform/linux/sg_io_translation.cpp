#include "platform/linux/sg_io_translation.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>

namespace hlx::platform::sg {

namespace {

constexpr unsigned MS_PER_SECOND = 1000;
// SG_IO reads the largest unsigned value as "no time-out at all"; a long time-out must stay finite.
constexpr unsigned LONGEST_FINITE_TIMEOUT_MS = std::numeric_limits<unsigned>::max() - 1;

int DirectionOf(const ScsiPassThroughDirect& sptd) {
  if (sptd.DataTransferLength == 0) return SG_DXFER_NONE;
  return sptd.DataIn == SCSI_IOCTL_DATA_IN ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
}

unsigned TimeoutMsOf(const ScsiPassThroughDirect& sptd) {
  const std::uint64_t ms = std::uint64_t{sptd.TimeOutValue} * MS_PER_SECOND;
  return static_cast<unsigned>(std::min<std::uint64_t>(ms, LONGEST_FINITE_TIMEOUT_MS));
}

// The sense length that the drive layer announces, limited to the block's own sense buffer.
unsigned char SenseRoomOf(const ScsiPassThroughDirect& sptd) {
  return static_cast<unsigned char>(std::min<std::size_t>(sptd.SenseInfoLength, PASS_THROUGH_SENSE_SIZE));
}

bool TransferFailed(const sg_io_hdr_t& header) {
  const unsigned driver = header.driver_status & DRIVER_STATUS_MASK;
  const bool driverOk = driver == DRIVER_STATUS_OK || driver == DRIVER_STATUS_SENSE;
  return header.host_status != HOST_STATUS_OK || !driverOk;
}

}  // namespace

bool FitsSgIo(const ScsiPassThroughDirect& sptd) {
  return sptd.CdbLength != 0 && sptd.CdbLength <= sizeof(sptd.Cdb);
}

sg_io_hdr_t SgIoHeaderFor(PassThroughRequestBlock& block) {
  ScsiPassThroughDirect& sptd = block.Sptd;
  sg_io_hdr_t header{};
  header.interface_id = SG_INTERFACE_ID;
  header.dxfer_direction = DirectionOf(sptd);
  header.cmd_len = sptd.CdbLength;
  header.cmdp = sptd.Cdb;
  header.dxfer_len = header.dxfer_direction == SG_DXFER_NONE ? 0 : sptd.DataTransferLength;
  header.dxferp = header.dxfer_direction == SG_DXFER_NONE ? nullptr : sptd.DataBuffer;
  header.mx_sb_len = SenseRoomOf(sptd);
  header.sbp = block.SenseBuffer;
  header.timeout = TimeoutMsOf(sptd);
  return header;
}

std::uint32_t CompleteFromSgIo(const sg_io_hdr_t& header, PassThroughRequestBlock& block) {
  block.Sptd.ScsiStatus = header.status;
  if (!TransferFailed(header)) return PASSTHROUGH_OK;
  // A reset of the bus or the device broke off a request the drive may well carry out when it comes
  // again: the same kind of failure as Windows' I/O device error, and retried the same way.
  if (header.host_status == HOST_STATUS_RESET) return PASSTHROUGH_ERROR_IO_DEVICE;
  return PASSTHROUGH_ERROR_GEN_FAILURE;
}

std::uint32_t PassThroughErrorFromErrno(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
      // The command needs more rights than the open device grants (WRITE BUFFER needs CAP_SYS_RAWIO).
      return PASSTHROUGH_ERROR_ACCESS_DENIED;
    case EBADF:
      return PASSTHROUGH_ERROR_INVALID_HANDLE;
    case EIO:
      // The device reported an I/O error, as Windows' 1117 does: worth exactly one more try.
      return PASSTHROUGH_ERROR_IO_DEVICE;
    default:
      // The rest (a vanished device, a node without SG_IO, no memory) are not retried: the request
      // simply did not complete.
      return PASSTHROUGH_ERROR_GEN_FAILURE;
  }
}

bool DeviceNodeGone(int error) { return error == ENODEV || error == ENXIO; }

}  // namespace hlx::platform::sg
