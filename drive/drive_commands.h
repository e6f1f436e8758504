#pragma once
// The drive command set: one operation per SCSI command, each building its 12-byte block and sending it
// through SendCommand. Data comes back in ReadBuffer or leaves from WriteBuffer. Every operation returns
// true when the command completed.

#include <cstdint>

#include "drive/scsi_transport.h"

namespace hlx {

// Operation codes.
inline constexpr std::uint8_t OP_TEST_UNIT_READY = 0x00;
inline constexpr std::uint8_t OP_INQUIRY = 0x12;
inline constexpr std::uint8_t OP_START_STOP_UNIT = 0x1B;
inline constexpr std::uint8_t OP_WRITE_BUFFER = 0x3B;
inline constexpr std::uint8_t OP_READ_BUFFER = 0x3C;
inline constexpr std::uint8_t OP_READ_TOC = 0x43;
inline constexpr std::uint8_t OP_GET_EVENT_STATUS = 0x4A;
inline constexpr std::uint8_t OP_READ_DISC_INFO = 0x51;
inline constexpr std::uint8_t OP_READ_TRACK_INFO = 0x52;

// Vendor buffers and modes of READ BUFFER / WRITE BUFFER.
inline constexpr std::uint8_t BUFFER_DRIVE_INFO = 0xF1;
inline constexpr std::uint8_t BUFFER_IDENTITY = 0xFF;
inline constexpr std::uint8_t BUFFER_LOADER = 0xFE;
inline constexpr std::uint8_t BUFFER_MAIN = 0xF0;
inline constexpr std::uint8_t READ_BUFFER_MODE_DATA = 0x02;
inline constexpr std::uint8_t WRITE_BUFFER_MODE_DOWNLOAD_SAVE = 0x05;

inline constexpr std::uint32_t DRIVE_INFO_LENGTH = 48;
inline constexpr std::uint8_t INQUIRY_FULL_LENGTH = 254;
inline constexpr std::uint8_t INQUIRY_POLL_LENGTH = 48;
inline constexpr std::uint8_t START_STOP_EJECT = 1;

// A command block, its announced length, direction and data length, as a builder makes it.
struct CommandRequest {
  CommandBlock cdb{};
  int cdbLength = 0;
  TransferDirection direction = DIR_NONE;
  std::uint32_t transferLength = 0;
};

// The builders (pure; the operations below send what they build).
CommandRequest BuildTestUnitReady();
CommandRequest BuildInquiry(std::uint32_t length);
CommandRequest BuildInquiryAtScanAddress();
CommandRequest BuildStartStopUnit(int loadEjectFlag);
CommandRequest BuildReadBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length);
CommandRequest BuildReadDriveInfoAtScanAddress();
CommandRequest BuildWriteBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length);
CommandRequest BuildReadToc();
CommandRequest BuildGetEventStatus();
CommandRequest BuildReadDiscInfo();
CommandRequest BuildReadTrackInfo(std::uint8_t type, std::uint32_t address, std::uint16_t length);

bool ScsiTestUnitReady();
bool ScsiInquiry(std::uint32_t length);
bool ScsiInquiryAtScanAddress();
bool ScsiStartStopUnit(int loadEjectFlag);
bool ScsiReadBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length);
bool ScsiReadDriveInfoAtScanAddress();
bool ScsiWriteBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length);
bool ScsiReadToc();
bool ScsiGetEventStatus();
bool ScsiReadDiscInfo();
bool ScsiReadTrackInfo(std::uint8_t type, std::uint32_t address, std::uint16_t length);

}  // namespace hlx
