#pragma once
// Translation between the pass-through block that the drive layer fills and the kernel's SG_IO request.
// Pure functions, so that every case is checked without a device.

#include <scsi/sg.h>

#include <cstdint>

#include "platform/passthrough.h"

namespace hlx::platform::sg {

// Published values of the SG_IO outcome fields (host byte "DID_OK", driver byte and its "sense" code).
inline constexpr unsigned HOST_STATUS_OK = 0x00;
inline constexpr unsigned HOST_STATUS_RESET = 0x08;  // "DID_RESET": the bus or the device was reset under the request
inline constexpr unsigned DRIVER_STATUS_MASK = 0x0F;  // the high nibble only carries advice ("suggest" bits)
inline constexpr unsigned DRIVER_STATUS_OK = 0x00;
inline constexpr unsigned DRIVER_STATUS_SENSE = 0x08;  // sense data came back: a normal CHECK CONDITION

// The kernel's interface id for SG_IO version 3 requests.
inline constexpr int SG_INTERFACE_ID = 'S';

// True when the kernel can take the block: a CDB of 1 to 16 bytes (the block holds 16).
bool FitsSgIo(const ScsiPassThroughDirect& sptd);

// The SG_IO request for `block`. Its data pointer is the block's DataBuffer and its sense pointer the
// block's SenseBuffer, so the kernel writes the sense bytes straight into the block.
sg_io_hdr_t SgIoHeaderFor(PassThroughRequestBlock& block);

// Judges an SG_IO call that the kernel accepted: writes the SCSI status byte back into the block and
// returns PASSTHROUGH_OK, or an error when the host adapter or the driver reports that the transfer itself
// failed, whatever the status byte says: PASSTHROUGH_ERROR_IO_DEVICE for a bus or device reset (the drive
// layer tries such a request once more), PASSTHROUGH_ERROR_GEN_FAILURE for every other failure (time-out,
// lost connection, driver error).
std::uint32_t CompleteFromSgIo(const sg_io_hdr_t& header, PassThroughRequestBlock& block);

// The error code for an SG_IO call that the kernel refused with `error` (an errno value). EIO is the
// device's own I/O error and becomes PASSTHROUGH_ERROR_IO_DEVICE, which the drive layer retries once.
std::uint32_t PassThroughErrorFromErrno(int error);

// Whether `error` (an errno value) says that the device behind the descriptor has gone away (it was
// removed or is being enumerated again), so that only a fresh open of its node can reach it again.
bool DeviceNodeGone(int error);

}  // namespace hlx::platform::sg
