#pragma once
// Shared pieces of the simulated-drive tests: command blocks built by hand and a client that sends them
// through the pass-through seam exactly as the drive layer fills its request block.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace hlx::sim::testing {

inline constexpr std::uint8_t MODE_DATA = 0x02;
inline constexpr std::uint8_t MODE_DOWNLOAD_SAVE = 0x05;
inline constexpr std::uint32_t LOADER_BLOCK = 0x8000;
inline constexpr std::uint32_t LOADER_LAST_BLOCK = 4608;
inline constexpr std::uint32_t MAIN_BLOCK = 256;
inline constexpr std::uint32_t MAIN_BLOCKS = 7955;

inline void Put24(Cdb& cdb, std::size_t first, std::uint32_t value) {
  cdb[first] = static_cast<std::uint8_t>(value >> 16);
  cdb[first + 1] = static_cast<std::uint8_t>(value >> 8);
  cdb[first + 2] = static_cast<std::uint8_t>(value);
}

inline Cdb BufferCdb(std::uint8_t opcode, std::uint8_t mode, std::uint8_t buffer, std::uint32_t offset,
                     std::uint32_t length) {
  Cdb cdb{opcode, mode, buffer};
  Put24(cdb, 3, offset);
  Put24(cdb, 6, length);
  return cdb;
}

inline Cdb WriteBufferCdb(std::uint8_t buffer, std::uint32_t offset, std::uint32_t length,
                          std::uint8_t mode = MODE_DOWNLOAD_SAVE) {
  return BufferCdb(SIM_OP_WRITE_BUFFER, mode, buffer, offset, length);
}

inline Cdb ReadDriveInfoCdb() {
  return BufferCdb(SIM_OP_READ_BUFFER, MODE_DATA, SIM_BUFFER_DRIVE_INFO, 0, DRIVE_INFO_SIZE);
}

inline Cdb InquiryCdb(std::uint8_t length) { return Cdb{SIM_OP_INQUIRY, 0, 0, 0, length}; }
inline Cdb TestUnitReadyCdb() { return Cdb{SIM_OP_TEST_UNIT_READY}; }
inline Cdb EjectCdb() { return Cdb{SIM_OP_START_STOP_UNIT, 0, 0, 0, 0x02}; }
inline Cdb GetEventStatusCdb() { return Cdb{SIM_OP_GET_EVENT_STATUS, 0, 0, 0, 0x10, 0, 0, 0, 8}; }

// What came back from one request.
struct Reply {
  std::uint32_t error = platform::PASSTHROUGH_OK;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> sense;  // the whole sense buffer of the block
  std::vector<std::uint8_t> data;   // the data-in buffer (pre-filled with FILL before the request)

  Sense SenseTriple() const { return Sense{sense[2], sense[12], sense[13]}; }
  bool Good() const { return error == platform::PASSTHROUGH_OK && status == SCSI_STATUS_GOOD; }
};

inline constexpr std::uint8_t FILL = 0xEE;
inline constexpr std::size_t DATA_BUFFER_SIZE = 512;
inline constexpr std::uint8_t SENSE_LENGTH = 18;

// Sends command blocks to one letter through the pass-through seam.
class PassThroughClient {
 public:
  PassThroughClient(platform::PassThroughVolumes& volumes, char letter)
      : volumes_(volumes), volume_(volumes.Open(letter)) {}
  ~PassThroughClient() {
    if (volume_ != platform::NO_VOLUME) volumes_.Close(volume_);
  }
  bool IsOpen() const { return volume_ != platform::NO_VOLUME; }

  Reply In(const Cdb& cdb, std::uint32_t length, std::uint8_t fill = FILL) {
    Reply reply;
    reply.data.assign(DATA_BUFFER_SIZE, fill);
    Send(cdb, platform::SCSI_IOCTL_DATA_IN, reply.data.data(), length, reply);
    return reply;
  }
  Reply Out(const Cdb& cdb, const std::uint8_t* bytes, std::uint32_t length) {
    Reply reply;
    Send(cdb, platform::SCSI_IOCTL_DATA_OUT, const_cast<std::uint8_t*>(bytes), length, reply);
    return reply;
  }
  Reply Out(const Cdb& cdb, const std::vector<std::uint8_t>& bytes) {
    return Out(cdb, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // A command without data goes out as a data-out of length 0, as the drive layer sends it.
  Reply NoData(const Cdb& cdb) { return Out(cdb, nullptr, 0); }

 private:
  void Send(const Cdb& cdb, std::uint8_t dataIn, std::uint8_t* buffer, std::uint32_t length, Reply& reply) {
    platform::PassThroughRequestBlock block{};
    block.Sptd.Length = sizeof(platform::ScsiPassThroughDirect);
    block.Sptd.CdbLength = static_cast<std::uint8_t>(cdb.size());
    block.Sptd.SenseInfoLength = SENSE_LENGTH;
    block.Sptd.DataIn = dataIn;
    block.Sptd.DataTransferLength = length;
    block.Sptd.TimeOutValue = 120;
    block.Sptd.DataBuffer = buffer;
    block.Sptd.SenseInfoOffset = offsetof(platform::PassThroughRequestBlock, SenseBuffer);
    std::memcpy(block.Sptd.Cdb, cdb.data(), cdb.size());
    reply.error = volumes_.Execute(volume_, block);
    reply.status = block.Sptd.ScsiStatus;
    reply.sense.assign(std::begin(block.SenseBuffer), std::end(block.SenseBuffer));
  }

  platform::PassThroughVolumes& volumes_;
  platform::VolumeRef volume_;
};

// Images whose every byte depends on its offset, with a version and date where the drive reads them.
inline std::vector<std::uint8_t> MakeImage(std::uint32_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> image(size);
  for (std::uint32_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 8));
  return image;
}

inline std::vector<std::uint8_t> MakeMainImage(const std::string& version, const std::string& date) {
  std::vector<std::uint8_t> image = MakeImage(MAIN_IMAGE_SIZE, 3);
  std::memcpy(&image[IMAGE_VERSION_OFFSET], version.data(), IMAGE_VERSION_SIZE);
  std::memcpy(&image[IMAGE_DATE_OFFSET], date.data(), IMAGE_DATE_SIZE);
  return image;
}

inline std::vector<std::uint8_t> IdentityBytes() {
  std::vector<std::uint8_t> block(IDENTITY_BLOCK_SIZE, 0);
  const char text[] = "VORTANE HLV-QV40\x5c\x2e\x71\xa3";
  std::memcpy(block.data(), text, sizeof(text) - 1);
  return block;
}

// The loader in its three blocks; each reply must be good.
inline void SendLoader(PassThroughClient& client, const std::vector<std::uint8_t>& loader) {
  for (std::uint32_t offset : {0u, LOADER_BLOCK, 2 * LOADER_BLOCK}) {
    const std::uint32_t length = offset == 2 * LOADER_BLOCK ? LOADER_LAST_BLOCK : LOADER_BLOCK;
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_LOADER, offset, length), &loader[offset], length).Good());
  }
}

inline void SendMain(PassThroughClient& client, const std::vector<std::uint8_t>& image) {
  for (std::uint32_t block = 0; block < MAIN_BLOCKS; ++block) {
    const std::uint32_t offset = block * MAIN_BLOCK;
    ASSERT_TRUE(client.Out(WriteBufferCdb(SIM_BUFFER_MAIN, offset, MAIN_BLOCK), &image[offset], MAIN_BLOCK).Good())
        << "block at " << offset;
  }
}

// A fresh folder under the temporary directory, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("hlx_sim_" + std::to_string(std::random_device{}()) + "_" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace hlx::sim::testing
