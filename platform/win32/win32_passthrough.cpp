/*
 * Opens a drive letter's volume and sends it a pass-through request block filled in by the caller,
 * through DeviceIoControl with the block as both input and output, so status and sense results
 * come back in the same block. Compile-time checks require the program's own block definition to
 * match the SDK's layout, so the driver reads exactly the bytes the caller set. Open supplies the
 * reference that Execute and Close take.
 */
#include "platform/win32/win32_seams.h"

#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstddef>
#include <string>

#include "platform/win32/win32_handles.h"

namespace hlx::platform {

// Our own definition of the pass-through block must be the SDK's, field by field, on every target.
#define HLX_SAME_FIELD(field)                                                                      \
  static_assert(offsetof(ScsiPassThroughDirect, field) == offsetof(SCSI_PASS_THROUGH_DIRECT, field) && \
                    sizeof(ScsiPassThroughDirect::field) == sizeof(SCSI_PASS_THROUGH_DIRECT::field),  \
                "pass-through field " #field " differs from the SDK's")
static_assert(sizeof(ScsiPassThroughDirect) == sizeof(SCSI_PASS_THROUGH_DIRECT), "pass-through size differs");
HLX_SAME_FIELD(Length);
HLX_SAME_FIELD(ScsiStatus);
HLX_SAME_FIELD(PathId);
HLX_SAME_FIELD(TargetId);
HLX_SAME_FIELD(Lun);
HLX_SAME_FIELD(CdbLength);
HLX_SAME_FIELD(SenseInfoLength);
HLX_SAME_FIELD(DataIn);
HLX_SAME_FIELD(DataTransferLength);
HLX_SAME_FIELD(TimeOutValue);
HLX_SAME_FIELD(DataBuffer);
HLX_SAME_FIELD(SenseInfoOffset);
HLX_SAME_FIELD(Cdb);
#undef HLX_SAME_FIELD
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014, "pass-through control code");

namespace {

constexpr const char* VOLUME_PATH_PREFIX = "\\\\.\\";

}  // namespace

VolumeRef Win32PassThroughVolumes::Open(char letter) {
  // For letter 'E' this builds \\.\E:, the volume device itself rather than its root directory.
  const std::string path = std::string(VOLUME_PATH_PREFIX) + letter + ':';
  const HANDLE volume = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return volume == INVALID_HANDLE_VALUE ? NO_VOLUME : RefOf(volume);
}

void Win32PassThroughVolumes::Close(VolumeRef volume) {
  if (volume != NO_VOLUME) CloseHandle(HandleOf(volume));
}

std::uint32_t Win32PassThroughVolumes::Execute(VolumeRef volume, PassThroughRequestBlock& block) {
  DWORD returned = 0;
  const BOOL done = DeviceIoControl(HandleOf(volume), IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof(block), &block,
                                    sizeof(block), &returned, nullptr);
  // On failure the system's error code is returned as it stands, read right after the call so
  // nothing overwrites it first.
  return done ? PASSTHROUGH_OK : GetLastError();
}

}  // namespace hlx::platform
