// The drive model proper: what each command does to the drive and what it answers. Every handler runs
// with the drive's lock held.

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/sim_drive.h"

namespace hlx::sim {

namespace {

// Command block fields.
constexpr std::size_t CDB_MODE_BYTE = 1;
// The mode is the low five bits of byte 1, so any bits set above them do not change the mode the
// drive sees.
constexpr std::uint8_t CDB_MODE_MASK = 0x1F;
constexpr std::size_t CDB_BUFFER_ID_BYTE = 2;
constexpr std::size_t CDB_BUFFER_OFFSET_BYTE = 3;  // 24 bits
constexpr std::size_t CDB_BUFFER_LENGTH_BYTE = 6;  // 24 bits
constexpr std::size_t CDB6_ALLOCATION_BYTE = 3;    // 16 bits (INQUIRY)
constexpr std::size_t CDB10_ALLOCATION_BYTE = 7;   // 16 bits
constexpr std::size_t CDB_INQUIRY_EVPD_BYTE = 1;
constexpr std::uint8_t INQUIRY_EVPD = 0x01;
constexpr std::size_t CDB_START_STOP_BYTE = 4;
constexpr std::uint8_t START_STOP_START = 0x01;
constexpr std::uint8_t START_STOP_LOEJ = 0x02;
constexpr std::size_t CDB_TOC_FORMAT_BYTE = 2;
constexpr std::uint8_t TOC_FORMAT_MASK = 0x0F;
constexpr std::uint8_t TOC_FORMAT_TRACKS = 0x00;

constexpr std::uint8_t READ_BUFFER_MODE_DATA = 0x02;
constexpr std::uint8_t WRITE_BUFFER_MODE_DOWNLOAD_SAVE = 0x05;

// INQUIRY data beyond the identity fields.
constexpr std::uint8_t INQUIRY_REMOVABLE = 0x80;
constexpr std::uint8_t INQUIRY_VERSION_SPC3 = 0x05;
constexpr std::uint8_t INQUIRY_RESPONSE_FORMAT = 0x02;
constexpr std::size_t INQUIRY_ADDITIONAL_LENGTH_BYTE = 4;

// GET EVENT STATUS NOTIFICATION: one media event descriptor.
constexpr std::size_t GESN_SIZE = 8;
constexpr std::uint8_t GESN_EVENT_DATA_LENGTH = 6;
constexpr std::uint8_t GESN_CLASS_MEDIA = 0x04;
constexpr std::uint8_t GESN_SUPPORTED_MEDIA = 0x10;
constexpr std::size_t GESN_MEDIA_STATUS_BYTE = 5;
constexpr std::uint8_t GESN_TRAY_OPEN = 0x01;
constexpr std::uint8_t GESN_MEDIA_PRESENT = 0x02;

// The disc: one finalised session with one data track.
constexpr std::uint8_t FIRST_TRACK = 1;
constexpr std::uint8_t ONLY_SESSION = 1;
constexpr std::uint8_t TRACK_CONTROL_DATA = 0x14;
constexpr std::uint8_t LEAD_OUT_TRACK = 0xAA;
constexpr std::uint32_t DISC_BLOCKS = 0x00023000;
constexpr std::size_t TOC_SIZE = 20;
constexpr std::size_t DISC_INFO_SIZE = 34;
constexpr std::uint8_t DISC_STATUS_FINALISED = 0x0E;
constexpr std::size_t TRACK_INFO_SIZE = 48;
constexpr std::uint8_t TRACK_MODE_DATA = 0x04;
constexpr std::uint8_t DATA_MODE_1 = 0x01;
constexpr std::size_t TRACK_SIZE_BYTE = 24;

// Reads a big-endian 24-bit field from three command block bytes: 01 02 03 at `first` gives
// 0x010203.
std::uint32_t Field24(const Cdb& cdb, std::size_t first) {
  return (std::uint32_t{cdb[first]} << 16) | (std::uint32_t{cdb[first + 1]} << 8) | cdb[first + 2];
}

std::uint32_t Field16(const Cdb& cdb, std::size_t first) { return (std::uint32_t{cdb[first]} << 8) | cdb[first + 1]; }

// Writes the low 16 bits of `value` big-endian; Put32 writes the high half and then the low half,
// so 0x00023000 lands as 00 02 30 00.
void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value >> 16);
  Put16(at + 2, value);
}

// A text field padded with blanks or cut to its size.
void PutField(std::uint8_t* at, std::string_view text, std::size_t size) {
  // Blanks first, then the text over them: "1.0" in a 4-byte field gives "1.0 ", and a longer text
  // keeps only its first `size` characters.
  std::memset(at, ' ', size);
  std::memcpy(at, text.data(), std::min(text.size(), size));
}

SimResult Good() { return SimResult{Outcome::Ok, SENSE_GOOD, platform::PASSTHROUGH_OK}; }
SimResult CheckCondition(Sense sense) { return SimResult{Outcome::Fail, sense, platform::PASSTHROUGH_OK}; }

// Data-in: as much of `bytes` as the allocation length and the transport's buffer both take.
SimResult Answer(const SimRequest& request, const std::uint8_t* bytes, std::size_t size, std::uint32_t allocation) {
  // Nothing is copied for a data-out request or one without a buffer, yet the command still
  // succeeds. Otherwise the copy is cut to the smallest of three lengths: 96 INQUIRY bytes, an
  // allocation of 36 and a 255-byte buffer copy 36.
  if (request.direction == Direction::In && request.data) {
    const std::size_t count = std::min({size, std::size_t{allocation}, std::size_t{request.length}});
    std::memcpy(request.data, bytes, count);
  }
  return Good();
}

template <std::size_t N>
SimResult Answer(const SimRequest& request, const std::array<std::uint8_t, N>& bytes, std::uint32_t allocation) {
  return Answer(request, bytes.data(), bytes.size(), allocation);
}

// Only these two commands count toward the busy polls of a restart; any other command during a
// restart is refused without using one up.
bool IsPoll(std::uint8_t opcode) { return opcode == SIM_OP_TEST_UNIT_READY || opcode == SIM_OP_INQUIRY; }

}  // namespace

SimResult SimDrive::RunCommand(const SimRequest& request) {
  // The restart check comes before the opcode switch, so while restarting every command, known or
  // unknown, is answered "not ready, offline".
  if (restarting_) return AnswerWhileRestarting(request);
  switch (request.cdb[0]) {
    case SIM_OP_TEST_UNIT_READY: return TestUnitReady();
    case SIM_OP_INQUIRY: return Inquiry(request);
    case SIM_OP_START_STOP_UNIT: return StartStopUnit(request);
    case SIM_OP_READ_BUFFER: return ReadBufferCommand(request);
    case SIM_OP_WRITE_BUFFER: return WriteBufferCommand(request);
    case SIM_OP_READ_TOC: return ReadToc(request);
    case SIM_OP_GET_EVENT_STATUS: return GetEventStatus(request);
    case SIM_OP_READ_DISC_INFO: return ReadDiscInfo(request);
    case SIM_OP_READ_TRACK_INFO: return ReadTrackInfo(request);
    default: return CheckCondition(SENSE_INVALID_OPCODE);
  }
}

// While the new firmware is written the drive answers nothing; each TEST UNIT READY or INQUIRY is one
// poll, and after the last busy one the drive is back with the revision and date of the new image (or
// those it was told to come back with).
SimResult SimDrive::AnswerWhileRestarting(const SimRequest& request) {
  // pollsLeft_ is at least 1 here because BeginRestart ends a zero-poll restart at once. With 3
  // busy polls the first two are refused, the third brings pollsLeft_ to 0 and ends the restart
  // but is itself still refused, and the fourth sees the new firmware.
  if (IsPoll(request.cdb[0]) && --pollsLeft_ == 0) FinishRestart();
  return CheckCondition(SENSE_NOT_READY_OFFLINE);
}

FirmwareImage SimDrive::FirmwareToRunAfterRestart() const {
  switch (afterRestart_) {
    // Kept takes the revision and date the drive has when the restart begins; Received reads them
    // from the main image's bytes, which stay in the receiver after the restart.
    case FirmwareAfterRestart::Kept: return FirmwareImage{revision_, date_};
    case FirmwareAfterRestart::Other: return otherFirmware_;
    case FirmwareAfterRestart::Received: break;
  }
  return firmware_.AnnouncedFirmware();
}

void SimDrive::BeginRestart() {
  // The firmware is chosen when the restart begins, so changing the after-restart choice during
  // the busy polls does not change what the drive comes back with.
  pendingFirmware_ = FirmwareToRunAfterRestart();
  ++restarts_;
  pollsLeft_ = busyPolls_;
  restarting_ = true;
  // With zero busy polls the drive is back at once, and the very next command sees the new
  // revision and date.
  if (pollsLeft_ == 0) FinishRestart();
}

void SimDrive::FinishRestart() {
  revision_ = pendingFirmware_.revision;
  date_ = pendingFirmware_.date;
  restarting_ = false;
}

SimResult SimDrive::TestUnitReady() { return medium_ ? Good() : CheckCondition(SENSE_MEDIUM_NOT_PRESENT); }

void SimDrive::TakeLaterAnswerWhenDue() {
  // The counter only advances while a later answer is pending. With afterInquiries 2 the first two
  // INQUIRY commands see the old fields and the third gets the new ones; with 0 the first one
  // does. The answer is then dropped, so it is applied once and its fields stay.
  if (!later_ || inquiriesAnswered_++ < later_->afterInquiries) return;
  if (!later_->product.empty()) product_ = later_->product;
  if (!later_->revision.empty()) revision_ = later_->revision;
  if (!later_->date.empty()) date_ = later_->date;
  later_.reset();
}

SimResult SimDrive::Inquiry(const SimRequest& request) {
  // Vital product data requests are refused before the later-answer count, so an EVPD request
  // never uses up one of those INQUIRY commands.
  if (request.cdb[CDB_INQUIRY_EVPD_BYTE] & INQUIRY_EVPD) return CheckCondition(SENSE_INVALID_FIELD_IN_CDB);
  TakeLaterAnswerWhenDue();
  std::array<std::uint8_t, INQUIRY_DATA_SIZE> data{};
  data[0] = PERIPHERAL_TYPE_CD_DVD;
  data[1] = INQUIRY_REMOVABLE;
  data[2] = INQUIRY_VERSION_SPC3;
  data[3] = INQUIRY_RESPONSE_FORMAT;
  // The additional length counts the bytes after byte 4: 96 - 4 - 1 = 91.
  data[INQUIRY_ADDITIONAL_LENGTH_BYTE] =
      static_cast<std::uint8_t>(INQUIRY_DATA_SIZE - INQUIRY_ADDITIONAL_LENGTH_BYTE - 1);
  PutField(&data[INQUIRY_VENDOR_OFFSET], vendor_, INQUIRY_VENDOR_SIZE);
  PutField(&data[INQUIRY_PRODUCT_OFFSET], product_, INQUIRY_PRODUCT_SIZE);
  PutField(&data[INQUIRY_REVISION_OFFSET], revision_, INQUIRY_REVISION_SIZE);
  data[INQUIRY_DATE_SEPARATOR_OFFSET] = ' ';
  PutField(&data[INQUIRY_DATE_OFFSET], date_, INQUIRY_DATE_SIZE);
  return Answer(request, data, Field16(request.cdb, CDB6_ALLOCATION_BYTE));
}

SimResult SimDrive::StartStopUnit(const SimRequest& request) {
  const std::uint8_t flags = request.cdb[CDB_START_STOP_BYTE];
  // Without the load/eject bit the command changes nothing and still succeeds. Eject opens the
  // tray and takes the disc out. Load closes the tray but does not put a disc back, so the drive
  // has a disc again only after SetMedium.
  if (flags & START_STOP_LOEJ) {
    const bool load = flags & START_STOP_START;
    trayOpen_ = !load;
    if (!load) medium_ = false;
  }
  return Good();
}

SimResult SimDrive::ReadBufferCommand(const SimRequest& request) {
  const std::uint8_t mode = request.cdb[CDB_MODE_BYTE] & CDB_MODE_MASK;
  const std::uint32_t offset = Field24(request.cdb, CDB_BUFFER_OFFSET_BYTE);
  // Only mode 2 on buffer F1h is answered, from any offset inside the 48-byte block.
  if (mode != READ_BUFFER_MODE_DATA || request.cdb[CDB_BUFFER_ID_BYTE] != SIM_BUFFER_DRIVE_INFO ||
      offset >= DRIVE_INFO_SIZE) {
    return CheckCondition(SENSE_INVALID_FIELD_IN_CDB);
  }
  // The answer runs from the offset to the end of the block and is cut to the 24-bit allocation
  // length: offset 16 with length 12 returns bytes 16 to 27.
  return Answer(request, driveInfo_.data() + offset, DRIVE_INFO_SIZE - offset,
                Field24(request.cdb, CDB_BUFFER_LENGTH_BYTE));
}

// The drive takes exactly the parameter list length the command names, which the transport must carry.
SimResult SimDrive::WriteBufferCommand(const SimRequest& request) {
  const std::uint8_t mode = request.cdb[CDB_MODE_BYTE] & CDB_MODE_MASK;
  const std::uint32_t length = Field24(request.cdb, CDB_BUFFER_LENGTH_BYTE);
  // A zero-length write needs no data. Any other write must be a data-out request whose buffer
  // holds at least the named length, so a short buffer is refused instead of being read beyond its
  // end.
  const bool carried = length == 0 || (request.direction == Direction::Out && request.data && request.length >= length);
  if (mode != WRITE_BUFFER_MODE_DOWNLOAD_SAVE || !carried) return CheckCondition(SENSE_INVALID_FIELD_IN_CDB);
  switch (firmware_.Take(request.cdb[CDB_BUFFER_ID_BYTE], Field24(request.cdb, CDB_BUFFER_OFFSET_BYTE), request.data,
                         length)) {
    case BlockVerdict::Refused: return CheckCondition(SENSE_INVALID_FIELD_IN_CDB);
    // The write that completes the update is itself answered GOOD; only the commands after it meet
    // the restart.
    case BlockVerdict::AcceptedRestart: BeginRestart(); return Good();
    case BlockVerdict::Accepted: return Good();
  }
  return Good();
}

SimResult SimDrive::ReadToc(const SimRequest& request) {
  // The medium is checked before the format, so with no disc even an unsupported format answers
  // MEDIUM NOT PRESENT.
  if (!medium_) return CheckCondition(SENSE_MEDIUM_NOT_PRESENT);
  if ((request.cdb[CDB_TOC_FORMAT_BYTE] & TOC_FORMAT_MASK) != TOC_FORMAT_TRACKS) {
    return CheckCondition(SENSE_INVALID_FIELD_IN_CDB);
  }
  std::array<std::uint8_t, TOC_SIZE> toc{};
  // The TOC data length leaves out its own two bytes: 20 - 2 = 18. Track 1 starts at address 0,
  // since bytes 8 to 11 stay zero. The lead-out address is DISC_BLOCKS, the same size that READ
  // TRACK INFORMATION reports.
  Put16(&toc[0], TOC_SIZE - 2);
  toc[2] = FIRST_TRACK;
  toc[3] = FIRST_TRACK;
  toc[5] = TRACK_CONTROL_DATA;  // track 1 descriptor at 4, starting at block 0
  toc[6] = FIRST_TRACK;
  toc[13] = TRACK_CONTROL_DATA;  // lead-out descriptor at 12
  toc[14] = LEAD_OUT_TRACK;
  Put32(&toc[16], DISC_BLOCKS);
  return Answer(request, toc, Field16(request.cdb, CDB10_ALLOCATION_BYTE));
}

SimResult SimDrive::GetEventStatus(const SimRequest& request) {
  std::array<std::uint8_t, GESN_SIZE> event{};
  Put16(&event[0], GESN_EVENT_DATA_LENGTH);
  event[2] = GESN_CLASS_MEDIA;
  event[3] = GESN_SUPPORTED_MEDIA;
  // Answered with or without a disc. The status byte is 0x02 for a disc in a closed tray and 0x01
  // after an eject, when the tray is open and the disc is gone.
  event[GESN_MEDIA_STATUS_BYTE] =
      static_cast<std::uint8_t>((medium_ ? GESN_MEDIA_PRESENT : 0) | (trayOpen_ ? GESN_TRAY_OPEN : 0));
  return Answer(request, event, Field16(request.cdb, CDB10_ALLOCATION_BYTE));
}

SimResult SimDrive::ReadDiscInfo(const SimRequest& request) {
  if (!medium_) return CheckCondition(SENSE_MEDIUM_NOT_PRESENT);
  std::array<std::uint8_t, DISC_INFO_SIZE> info{};
  // Data length 34 - 2 = 32; the disc always has one finalised session holding track 1 only.
  Put16(&info[0], DISC_INFO_SIZE - 2);
  info[2] = DISC_STATUS_FINALISED;
  info[3] = FIRST_TRACK;   // first track on the disc
  info[4] = ONLY_SESSION;  // number of sessions
  info[5] = FIRST_TRACK;   // first and last track of the last session
  info[6] = FIRST_TRACK;
  return Answer(request, info, Field16(request.cdb, CDB10_ALLOCATION_BYTE));
}

SimResult SimDrive::ReadTrackInfo(const SimRequest& request) {
  if (!medium_) return CheckCondition(SENSE_MEDIUM_NOT_PRESENT);
  std::array<std::uint8_t, TRACK_INFO_SIZE> info{};
  // The track asked for in the command block is not read: every call describes track 1, with 46
  // bytes after the length field and its size in bytes 24 to 27.
  Put16(&info[0], TRACK_INFO_SIZE - 2);
  info[2] = FIRST_TRACK;  // track number
  info[3] = ONLY_SESSION;
  info[5] = TRACK_MODE_DATA;
  info[6] = DATA_MODE_1;
  Put32(&info[TRACK_SIZE_BYTE], DISC_BLOCKS);
  return Answer(request, info, Field16(request.cdb, CDB10_ALLOCATION_BYTE));
}

}  // namespace hlx::sim
