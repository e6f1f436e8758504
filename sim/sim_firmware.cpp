/*
 * Collects the three WRITE BUFFER targets of an update into buffers sized in advance and filled
 * with zeros. Take routes each block by buffer id. A loader or main block must continue at the
 * next expected offset, or start over at 0, and must fit the image; a main block that fills the
 * image sets the complete flag. An identity block taken while that flag is set clears it and
 * answers AcceptedRestart, so one complete main image leads to one restart. AnnouncedFirmware
 * reads the revision and date text at fixed offsets of the main buffer.
 */
#include "sim/sim_firmware.h"

#include <algorithm>
#include <cstring>

namespace hlx::sim {

namespace {
std::string TextAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), size);
}
}  // namespace

FirmwareReceiver::FirmwareReceiver() {
  loader_.bytes.assign(LOADER_IMAGE_SIZE, 0);
  main_.bytes.assign(MAIN_IMAGE_SIZE, 0);
}

BlockVerdict FirmwareReceiver::Take(std::uint8_t bufferId, std::uint32_t offset, const std::uint8_t* data,
                                    std::uint32_t length) {
  switch (bufferId) {
    case SIM_BUFFER_IDENTITY: return TakeIdentity(offset, data, length);
    case SIM_BUFFER_LOADER:
      return TakeImageBlock(loader_, offset, data, length) ? BlockVerdict::Accepted : BlockVerdict::Refused;
    case SIM_BUFFER_MAIN:
      if (!TakeImageBlock(main_, offset, data, length)) return BlockVerdict::Refused;
      // Recomputed on every main block, so a transfer that starts over at 0 clears it again.
      mainComplete_ = main_.next == MAIN_IMAGE_SIZE;
      return BlockVerdict::Accepted;
    default: return BlockVerdict::Refused;
  }
}

// A block must continue the image where the last one ended, or start it over at 0, and stay inside it.
bool FirmwareReceiver::TakeImageBlock(ImageBuffer& image, std::uint32_t offset, const std::uint8_t* data,
                                      std::uint32_t length) {
  const bool inOrder = offset == image.next || offset == 0;
  // Summed in 64 bits so an offset near 2^32 cannot wrap below the size check; a zero-length block
  // at offset 0 only resets next.
  const bool inRange = std::uint64_t{offset} + length <= image.bytes.size();
  if (!inOrder || !inRange) return false;
  if (length > 0) std::memcpy(image.bytes.data() + offset, data, length);
  image.next = offset + length;
  return true;
}

BlockVerdict FirmwareReceiver::TakeIdentity(std::uint32_t offset, const std::uint8_t* data, std::uint32_t length) {
  // A shorter identity block is stored with zeros after its bytes, filling all 256.
  if (offset != 0 || length > IDENTITY_BLOCK_SIZE) return BlockVerdict::Refused;
  identity_.fill(0);
  if (length > 0) std::memcpy(identity_.data(), data, length);
  ++identityCount_;
  if (!mainComplete_) return BlockVerdict::Accepted;
  mainComplete_ = false;
  return BlockVerdict::AcceptedRestart;
}

FirmwareImage FirmwareReceiver::AnnouncedFirmware() const {
  return FirmwareImage{TextAt(main_.bytes, IMAGE_VERSION_OFFSET, IMAGE_VERSION_SIZE),
                       TextAt(main_.bytes, IMAGE_DATE_OFFSET, IMAGE_DATE_SIZE)};
}

std::vector<std::uint8_t> FirmwareReceiver::ReceivedLoader() const {
  return {loader_.bytes.begin(), loader_.bytes.begin() + loader_.next};
}

std::vector<std::uint8_t> FirmwareReceiver::ReceivedMain() const {
  return {main_.bytes.begin(), main_.bytes.begin() + main_.next};
}

}  // namespace hlx::sim
