/*
 * Builds SCSI command blocks and sends them. Each builder starts from Request, which zeroes all 12
 * bytes and sets the opcode, announced length, direction and transfer length. It then writes its
 * fields at fixed offsets, with multi-byte fields big-endian through PutBigEndian. Each Scsi
 * operation hands its built request to Send, which forwards it to SendCommand. Requests go to the
 * selected drive unless the scan address is named, and the result is true only when LastStatus
 * ends as completed.
 */
#include "drive/drive_commands.h"

namespace hlx {

namespace {

// Announced command block lengths. READ/WRITE BUFFER and READ TRACK INFORMATION are 10-byte commands
// that the drive accepts announced as 12 bytes; bytes 10 and 11 stay zero.
constexpr int CDB_LENGTH_6 = 6;
constexpr int CDB_LENGTH_10 = 10;
constexpr int CDB_LENGTH_12 = 12;

// Field positions inside the command blocks.
constexpr std::size_t BYTE_OPCODE = 0;
constexpr std::size_t BYTE_MODE = 1;            // READ/WRITE BUFFER
constexpr std::size_t BYTE_BUFFER_ID = 2;       // READ/WRITE BUFFER
// Offset takes bytes 3 to 5 and length bytes 6 to 8.
constexpr std::size_t BYTE_BUFFER_OFFSET = 3;   // READ/WRITE BUFFER, 24 bits
constexpr std::size_t BYTE_BUFFER_LENGTH = 6;   // READ/WRITE BUFFER, 24 bits
constexpr std::size_t BYTE_SIX_BYTE_LENGTH = 4; // INQUIRY allocation length, START STOP UNIT flags
constexpr std::size_t BYTE_TOC_TRACK = 6;
constexpr std::size_t BYTE_EVENT_CLASS = 4;
// The high byte at 7 is left zero, so these 10-byte builders ask for at most 255 bytes; 48, 8 and
// 34 all fit.
constexpr std::size_t BYTE_ALLOCATION_LOW = 8;  // low byte of a 10-byte command's allocation length
constexpr std::size_t BYTE_TRACK_INFO_TYPE = 1;
constexpr std::size_t BYTE_TRACK_INFO_ADDRESS = 2;  // 32 bits
constexpr std::size_t BYTE_TRACK_INFO_LENGTH = 7;   // 16 bits

constexpr std::uint8_t START_STOP_LOEJ_SHIFT = 1;
constexpr std::uint8_t TOC_FIRST_TRACK = 0x01;
constexpr std::uint8_t TOC_ALLOCATION_LENGTH = 48;
constexpr std::uint8_t EVENT_CLASS_MEDIA = 0x10;
constexpr std::uint8_t EVENT_ALLOCATION_LENGTH = 8;
constexpr std::uint8_t DISC_INFO_ALLOCATION_LENGTH = 34;
constexpr std::uint32_t LOW_BYTE = 0xFF;
constexpr std::size_t BITS_PER_BYTE = 8;
constexpr std::size_t FIELD_16_BITS = 2;
constexpr std::size_t FIELD_24_BITS = 3;
constexpr std::size_t FIELD_32_BITS = 4;

// Keeps bits 0 to 7 only: 0x1234 gives 0x34.
constexpr std::uint8_t LowByte(std::uint32_t value) { return static_cast<std::uint8_t>(value & LOW_BYTE); }

// Stores the low `bytes` bytes of `value` big-endian from `index`; higher bytes are dropped.
void PutBigEndian(CommandBlock& cdb, std::size_t index, std::size_t bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < bytes; ++i) {
    // For bytes 3 and value 0x012345 at index 3 the shifts are 16, 8 and 0, giving cdb[3]=0x01,
    // cdb[4]=0x23, cdb[5]=0x45. Callers keep index plus bytes within 12; the largest used is 6+3
    // or 7+2, which is 9.
    const std::size_t shift = BITS_PER_BYTE * (bytes - 1 - i);
    cdb[index + i] = LowByte(value >> shift);
  }
}

CommandRequest Request(std::uint8_t opcode, int cdbLength, TransferDirection direction, std::uint32_t transferLength) {
  CommandRequest request;
  // Zeroing makes every field a builder leaves alone go out as zero, since the transport copies
  // all 12 bytes whatever cdbLength announces.
  request.cdb.fill(0);
  request.cdb[BYTE_OPCODE] = opcode;
  request.cdbLength = cdbLength;
  request.direction = direction;
  request.transferLength = transferLength;
  return request;
}

// READ BUFFER and WRITE BUFFER share their layout; the mode stands before the buffer id.
CommandRequest BufferRequest(std::uint8_t opcode, TransferDirection direction, std::uint8_t bufferId,
                             std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
  // The transport checks this full length against its 2 MiB buffer before sending, so a length
  // above 0x200000 is never sent. Every length that can be sent fits the 24 bits written below.
  CommandRequest request = Request(opcode, CDB_LENGTH_12, direction, length);
  request.cdb[BYTE_MODE] = mode;
  request.cdb[BYTE_BUFFER_ID] = bufferId;
  PutBigEndian(request.cdb, BYTE_BUFFER_OFFSET, FIELD_24_BITS, offset);
  PutBigEndian(request.cdb, BYTE_BUFFER_LENGTH, FIELD_24_BITS, length);
  return request;
}

// Addressing matters only over ASPI; over pass-through every request goes to DriveHandle.
bool Send(const CommandRequest& request, Addressing addressing = Addressing::SelectedDrive) {
  return SendCommand(request.cdbLength, request.direction, request.transferLength, request.cdb, addressing);
}

}  // namespace

CommandRequest BuildTestUnitReady() { return Request(OP_TEST_UNIT_READY, CDB_LENGTH_6, DIR_NONE, 0); }

CommandRequest BuildInquiry(std::uint32_t length) {
  // The six-byte block holds a one-byte allocation length, so both places take the low byte and
  // agree: 254 stays 254, while 300 becomes 44.
  CommandRequest request = Request(OP_INQUIRY, CDB_LENGTH_6, DIR_IN, LowByte(length));
  request.cdb[BYTE_SIX_BYTE_LENGTH] = LowByte(length);
  return request;
}

// The block is identical to BuildInquiry(254); the scan address is chosen only when it is sent.
CommandRequest BuildInquiryAtScanAddress() { return BuildInquiry(INQUIRY_FULL_LENGTH); }

CommandRequest BuildStartStopUnit(int loadEjectFlag) {
  CommandRequest request = Request(OP_START_STOP_UNIT, CDB_LENGTH_6, DIR_NONE, 0);
  // LoEj from the flag, Start clear: with 1 the medium is ejected.
  request.cdb[BYTE_SIX_BYTE_LENGTH] = static_cast<std::uint8_t>((loadEjectFlag & 1) << START_STOP_LOEJ_SHIFT);
  return request;
}

CommandRequest BuildReadBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
  return BufferRequest(OP_READ_BUFFER, DIR_IN, bufferId, mode, offset, length);
}

CommandRequest BuildReadDriveInfoAtScanAddress() {
  // Reads the first 48 bytes of the drive-info buffer.
  return BuildReadBuffer(BUFFER_DRIVE_INFO, READ_BUFFER_MODE_DATA, 0, DRIVE_INFO_LENGTH);
}

CommandRequest BuildWriteBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
  return BufferRequest(OP_WRITE_BUFFER, DIR_OUT, bufferId, mode, offset, length);
}

CommandRequest BuildReadToc() {
  // MSF clear and format 0: the TOC in LBA form from track 1.
  CommandRequest request = Request(OP_READ_TOC, CDB_LENGTH_10, DIR_IN, TOC_ALLOCATION_LENGTH);
  request.cdb[BYTE_TOC_TRACK] = TOC_FIRST_TRACK;
  request.cdb[BYTE_ALLOCATION_LOW] = TOC_ALLOCATION_LENGTH;
  return request;
}

CommandRequest BuildGetEventStatus() {
  // The polled bit stays clear: the drive answers at once.
  CommandRequest request = Request(OP_GET_EVENT_STATUS, CDB_LENGTH_10, DIR_IN, EVENT_ALLOCATION_LENGTH);
  // Byte 4 selects the media event class only.
  request.cdb[BYTE_EVENT_CLASS] = EVENT_CLASS_MEDIA;
  request.cdb[BYTE_ALLOCATION_LOW] = EVENT_ALLOCATION_LENGTH;
  return request;
}

CommandRequest BuildReadDiscInfo() {
  CommandRequest request = Request(OP_READ_DISC_INFO, CDB_LENGTH_10, DIR_IN, DISC_INFO_ALLOCATION_LENGTH);
  request.cdb[BYTE_ALLOCATION_LOW] = DISC_INFO_ALLOCATION_LENGTH;
  return request;
}

CommandRequest BuildReadTrackInfo(std::uint8_t type, std::uint32_t address, std::uint16_t length) {
  // The 16-bit length doubles as transferLength, so at most 65535 bytes come back into ReadBuffer;
  // the 32-bit address sits at bytes 2 to 5.
  CommandRequest request = Request(OP_READ_TRACK_INFO, CDB_LENGTH_12, DIR_IN, length);
  request.cdb[BYTE_TRACK_INFO_TYPE] = type;
  PutBigEndian(request.cdb, BYTE_TRACK_INFO_ADDRESS, FIELD_32_BITS, address);
  PutBigEndian(request.cdb, BYTE_TRACK_INFO_LENGTH, FIELD_16_BITS, length);
  return request;
}

// Each operation's data, if any, lands at the start of ReadBuffer, and sense stays readable
// afterwards through LastSense.
bool ScsiTestUnitReady() { return Send(BuildTestUnitReady()); }
bool ScsiInquiry(std::uint32_t length) { return Send(BuildInquiry(length)); }
// Over ASPI this goes to ScanAddress, which discovery moves between probes; over pass-through it
// goes to the open volume like any other request.
bool ScsiInquiryAtScanAddress() { return Send(BuildInquiryAtScanAddress(), Addressing::ScanAddress); }
bool ScsiStartStopUnit(int loadEjectFlag) { return Send(BuildStartStopUnit(loadEjectFlag)); }

bool ScsiReadBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
  return Send(BuildReadBuffer(bufferId, mode, offset, length));
}

bool ScsiReadDriveInfoAtScanAddress() { return Send(BuildReadDriveInfoAtScanAddress(), Addressing::ScanAddress); }

// Data leaves from the start of WriteBuffer, so the caller fills it before calling.
bool ScsiWriteBuffer(std::uint8_t bufferId, std::uint8_t mode, std::uint32_t offset, std::uint32_t length) {
  return Send(BuildWriteBuffer(bufferId, mode, offset, length));
}

bool ScsiReadToc() { return Send(BuildReadToc()); }
bool ScsiGetEventStatus() { return Send(BuildGetEventStatus()); }
bool ScsiReadDiscInfo() { return Send(BuildReadDiscInfo()); }

bool ScsiReadTrackInfo(std::uint8_t type, std::uint32_t address, std::uint16_t length) {
  return Send(BuildReadTrackInfo(type, address, length));
}

}  // namespace hlx
