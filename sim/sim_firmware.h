#pragma once
// The drive's side of a firmware update: the three WRITE BUFFER targets (identity block FFh, loader
// image FEh, main image F0h). Each image must arrive in order, block after block, within its size; a
// transfer may start over at offset 0 at any time (the user presses the update button again).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx::sim {

inline constexpr std::uint8_t SIM_BUFFER_IDENTITY = 0xFF;
inline constexpr std::uint8_t SIM_BUFFER_LOADER = 0xFE;
inline constexpr std::uint8_t SIM_BUFFER_MAIN = 0xF0;
inline constexpr std::uint8_t SIM_BUFFER_DRIVE_INFO = 0xF1;

inline constexpr std::size_t IDENTITY_BLOCK_SIZE = 256;
using IdentityBlock = std::array<std::uint8_t, IDENTITY_BLOCK_SIZE>;
inline constexpr std::uint32_t LOADER_IMAGE_SIZE = 70144;
inline constexpr std::uint32_t MAIN_IMAGE_SIZE = 2036480;

// Where the main image carries the firmware version and date the drive reports after the restart.
inline constexpr std::size_t IMAGE_VERSION_OFFSET = 144;
inline constexpr std::size_t IMAGE_VERSION_SIZE = 4;
inline constexpr std::size_t IMAGE_DATE_OFFSET = 304;
inline constexpr std::size_t IMAGE_DATE_SIZE = 8;

inline constexpr const char* RECEIVED_LOADER_FILE = "loader.bin";
inline constexpr const char* RECEIVED_MAIN_FILE = "main.bin";

// The revision and date that the received main image announces.
struct FirmwareImage {
  std::string revision;
  std::string date;
};

enum class BlockVerdict {
  Accepted,
  Refused,          // unknown buffer, out of order or out of range: ILLEGAL REQUEST
  AcceptedRestart,  // the identity block after a complete main image: the drive restarts now
};

class FirmwareReceiver {
 public:
  FirmwareReceiver();
  BlockVerdict Take(std::uint8_t bufferId, std::uint32_t offset, const std::uint8_t* data, std::uint32_t length);

  FirmwareImage AnnouncedFirmware() const;
  std::vector<std::uint8_t> ReceivedLoader() const;
  std::vector<std::uint8_t> ReceivedMain() const;
  bool LoaderComplete() const { return loader_.next == LOADER_IMAGE_SIZE; }
  bool MainComplete() const { return mainComplete_; }
  bool HasIdentityBlock() const { return identityCount_ > 0; }
  const IdentityBlock& LastIdentityBlock() const { return identity_; }
  unsigned IdentityBlockCount() const { return identityCount_; }

 private:
  // One image buffer: the bytes so far and the offset the next block must name.
  struct ImageBuffer {
    std::vector<std::uint8_t> bytes;
    std::uint32_t next = 0;
  };
  static bool TakeImageBlock(ImageBuffer& image, std::uint32_t offset, const std::uint8_t* data, std::uint32_t length);
  BlockVerdict TakeIdentity(std::uint32_t offset, const std::uint8_t* data, std::uint32_t length);

  IdentityBlock identity_{};
  unsigned identityCount_ = 0;
  ImageBuffer loader_;
  ImageBuffer main_;
  bool mainComplete_ = false;
};

}  // namespace hlx::sim
