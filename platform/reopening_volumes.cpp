/*
 * Hands out its own references, each mapped to a letter, the inner volume now reaching the device,
 * and whether it is held exclusively. Execute finds the inner volume through CurrentDevice, which
 * opens the letter again while the device is away. When the inner request reports the device gone,
 * ReopenAfterDeviceGone drops and closes the dead handle and tries the letter at once. Inner calls
 * run outside the mutex.
 */
#include "platform/reopening_volumes.h"

namespace hlx::platform {

VolumeRef ReopeningVolumes::Open(char letter) {
  const VolumeRef device = inner_.Open(letter);
  if (device == NO_VOLUME) return NO_VOLUME;
  std::lock_guard lock(mutex_);
  // References count from 1 and are never reused, so a closed reference stays unknown.
  const VolumeRef volume = nextRef_++;
  volumes_[volume] = OpenVolume{letter, device, false};
  return volume;
}

void ReopeningVolumes::Close(VolumeRef volume) {
  VolumeRef device = NO_VOLUME;
  {
    std::lock_guard lock(mutex_);
    const auto found = volumes_.find(volume);
    if (found == volumes_.end()) return;
    device = found->second.device;
    volumes_.erase(found);
  }
  // Nothing is closed for a volume whose device is away, because its dead handle was closed
  // already.
  if (device != NO_VOLUME) inner_.Close(device);
}

bool ReopeningVolumes::HoldExclusive(VolumeRef volume) {
  bool known = false;
  const VolumeRef device = CurrentDevice(volume, known);
  if (device == NO_VOLUME || !inner_.HoldExclusive(device)) return false;
  std::lock_guard lock(mutex_);
  // Recorded so that a reopened device is held again.
  if (const auto found = volumes_.find(volume); found != volumes_.end()) found->second.exclusive = true;
  return true;
}

std::uint32_t ReopeningVolumes::Execute(VolumeRef volume, PassThroughRequestBlock& block) {
  bool known = false;
  const VolumeRef device = CurrentDevice(volume, known);
  // An unknown reference fails as an invalid handle, and a known one whose letter does not open
  // yet fails as not connected.
  if (!known) return PASSTHROUGH_ERROR_INVALID_HANDLE;
  if (device == NO_VOLUME) return PASSTHROUGH_ERROR_DEVICE_NOT_CONNECTED;
  const std::uint32_t error = inner_.Execute(device, block);
  // The request is lost either way; the device that comes back is looked for at the letter.
  if (VolumeDeviceGone(error)) ReopenAfterDeviceGone(volume, device);
  return error;
}

VolumeRef ReopeningVolumes::CurrentDevice(VolumeRef volume, bool& known) {
  char letter = 0;
  bool exclusive = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = volumes_.find(volume);
    known = found != volumes_.end();
    if (!known) return NO_VOLUME;
    if (found->second.device != NO_VOLUME) return found->second.device;
    letter = found->second.letter;
    exclusive = found->second.exclusive;
  }
  const VolumeRef device = inner_.Open(letter);
  if (device == NO_VOLUME) return NO_VOLUME;
  if (exclusive) inner_.HoldExclusive(device);
  std::lock_guard lock(mutex_);
  const auto found = volumes_.find(volume);
  if (found == volumes_.end()) {
    // Closed meanwhile: the fresh open belongs to nobody.
    inner_.Close(device);
    known = false;
    return NO_VOLUME;
  }
  found->second.device = device;
  return device;
}

void ReopeningVolumes::ReopenAfterDeviceGone(VolumeRef volume, VolumeRef deadDevice) {
  {
    std::lock_guard lock(mutex_);
    const auto found = volumes_.find(volume);
    // Only the request that saw the device go closes it: the handle is given back exactly once.
    if (found == volumes_.end() || found->second.device != deadDevice) return;
    found->second.device = NO_VOLUME;
  }
  inner_.Close(deadDevice);
  bool known = false;
  // The result is dropped, since the reopened device is stored in the map for the next request.
  CurrentDevice(volume, known);
}

}  // namespace hlx::platform
