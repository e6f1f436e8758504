/*
 * Walks a target_core_user command ring in the shared area and writes an answer into each command
 * entry in place. The constructor reads the ring's offset and size from the mailbox once.
 * ServePending does no layout checks of its own, so it relies on CheckLayout having passed. It
 * reads head and tail with acquire ordering, checks each entry header against the ring's bounds,
 * hands command entries to ServeEntry and releases the new tail after each one. ServeEntry
 * validates the command block and segment offsets against the whole area, copies them out, calls
 * the handler and overwrites the request with status and sense.
 */
#include "tools/tcmu_drive/tcmu_ring.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "tools/tcmu_drive/tcmu_layout.h"

namespace hlx::tcmu {

namespace {

using namespace layout;

// The largest length CommandBlockLength returns, so the copy into the block buffer in ServeEntry
// always fits.
constexpr std::size_t MAX_CDB_SIZE = 16;

// A field of the packed layout, copied out or in by its offset.
template <typename T>
T Read(const std::uint8_t* at, std::size_t offset) {
  // Host byte order is used, so the layout's little-endian fields read as intended on a
  // little-endian host; memcpy allows fields at any alignment.
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}

template <typename T>
void Write(std::uint8_t* at, std::size_t offset, T value) {
  std::memcpy(at + offset, &value, sizeof value);
}

void WriteAnswer(std::uint8_t* entry, const CommandAnswer& answer) {
  Write(entry, ANSWER_SCSI_STATUS, answer.scsiStatus);
  std::memcpy(entry + ANSWER_SENSE, answer.sense.data(), answer.sense.size());
}

CommandAnswer MalformedEntryAnswer() { return CheckConditionAnswer(SENSE_MALFORMED_ENTRY); }

}  // namespace

std::size_t CommandBlockLength(std::uint8_t opcode) {
  // The top three bits of the opcode pick the group: 0x28 shifts to 1 and gives 10 bytes, and 0x88
  // shifts to 4 and gives 16.
  constexpr std::size_t GROUP_LENGTHS[] = {6, 10, 10, 12, 16, 12, 10, 10};
  constexpr unsigned GROUP_SHIFT = 5;
  return GROUP_LENGTHS[opcode >> GROUP_SHIFT];
}

CommandRing::CommandRing(std::span<std::uint8_t> area) : area_(area) {
  // An area too small for the mailbox leaves offset and size at 0, and CheckLayout reports the
  // small area.
  if (area_.size() < MAILBOX_SIZE) return;
  ringOffset_ = Read<std::uint32_t>(area_.data(), MAILBOX_RING_OFFSET);
  ringSize_ = Read<std::uint32_t>(area_.data(), MAILBOX_RING_SIZE);
}

std::string CommandRing::CheckLayout() const {
  if (area_.size() < MAILBOX_SIZE) return "the shared area is smaller than its mailbox";
  const auto version = Read<std::uint16_t>(area_.data(), MAILBOX_VERSION);
  if (version != MAILBOX_VERSION_SUPPORTED) return "mailbox version " + std::to_string(version) + " is not known";
  if (ringOffset_ < MAILBOX_SIZE || ringSize_ == 0 || !InArea(ringOffset_, ringSize_)) {
    return "the command ring lies outside the shared area";
  }
  return {};
}

bool CommandRing::InArea(std::uint64_t offset, std::uint64_t length) const {
  // Written as a subtraction so that offset plus length cannot overflow: with a 4096-byte area,
  // offset 4000 and length 200 fail because 200 exceeds the 96 bytes left.
  return offset <= area_.size() && length <= area_.size() - offset;
}

std::uint32_t CommandRing::LoadHead() const {
  return std::atomic_ref(*reinterpret_cast<std::uint32_t*>(area_.data() + MAILBOX_HEAD)).load(std::memory_order_acquire);
}

std::uint32_t CommandRing::LoadTail() const {
  return std::atomic_ref(*reinterpret_cast<std::uint32_t*>(area_.data() + MAILBOX_TAIL)).load(std::memory_order_acquire);
}

// The answer is written before the tail moves past it: the kernel reads the entry once it sees the tail.
void CommandRing::StoreTail(std::uint32_t tail) {
  std::atomic_ref(*reinterpret_cast<std::uint32_t*>(area_.data() + MAILBOX_TAIL)).store(tail, std::memory_order_release);
}

int CommandRing::ServePending(const CommandHandler& handler) {
  int answered = 0;
  std::uint32_t tail = LoadTail();
  // The head is read once, so entries the kernel adds during this pass wait for the next call.
  const std::uint32_t head = LoadHead();
  std::uint8_t* ring = area_.data() + ringOffset_;
  while (tail != head) {
    if (tail >= ringSize_ || ringSize_ - tail < ENTRY_HEADER_SIZE) return -1;
    std::uint8_t* entry = ring + tail;
    const auto lengthAndKind = Read<std::uint32_t>(entry, ENTRY_LENGTH_AND_KIND);
    // Clearing the kind bits leaves the length: a word of 0x31 is a command entry of 48 bytes.
    const std::uint32_t length = lengthAndKind & ~ENTRY_KIND_MASK;
    if (length == 0 || length > ringSize_ - tail) return -1;
    switch (lengthAndKind & ENTRY_KIND_MASK) {
      case ENTRY_KIND_PAD:
      case ENTRY_KIND_TASK_MANAGEMENT: break;
      case ENTRY_KIND_COMMAND:
        ServeEntry(entry, length, handler);
        ++answered;
        break;
      default: {
        const auto flags = Read<std::uint8_t>(entry, ENTRY_HANDLER_FLAGS);
        // An entry of unknown kind is flagged for the kernel and skipped, not answered or counted.
        Write<std::uint8_t>(entry, ENTRY_HANDLER_FLAGS, flags | HANDLER_FLAG_UNKNOWN_KIND);
        break;
      }
    }
    // A pad entry runs to the ring's end, so the modulo wraps: in a 1024-byte ring, tail 1000 plus
    // length 24 gives 0.
    tail = (tail + length) % ringSize_;
    StoreTail(tail);
  }
  return answered;
}

void CommandRing::ServeEntry(std::uint8_t* entry, std::size_t entryLength, const CommandHandler& handler) {
  if (entryLength < COMMAND_ENTRY_MIN_SIZE) return WriteAnswer(entry, MalformedEntryAnswer());
  const auto segmentCount = Read<std::uint32_t>(entry, REQUEST_SEGMENT_COUNT);
  const auto cdbOffset = Read<std::uint64_t>(entry, REQUEST_CDB_OFFSET);
  // Checked by division so that a huge count cannot overflow: a 112-byte entry holds (112 - 48) /
  // 16 = 4 segments.
  const bool segmentsFit = segmentCount <= (entryLength - REQUEST_SEGMENTS) / SEGMENT_SIZE;
  if (!segmentsFit || !InArea(cdbOffset, 1)) return WriteAnswer(entry, MalformedEntryAnswer());
  // Only the opcode byte is known to lie in the area at this point; the full block length is
  // checked on the next line.
  const std::size_t cdbLength = CommandBlockLength(area_[cdbOffset]);
  if (!InArea(cdbOffset, cdbLength)) return WriteAnswer(entry, MalformedEntryAnswer());

  // The answer overwrites the request fields, so everything the command needs is copied out first.
  std::uint8_t cdb[MAX_CDB_SIZE];
  std::memcpy(cdb, area_.data() + cdbOffset, cdbLength);
  std::vector<DataSegment> segments;
  segments.reserve(segmentCount);
  for (std::uint32_t i = 0; i < segmentCount; ++i) {
    const std::size_t at = REQUEST_SEGMENTS + i * SEGMENT_SIZE;
    const auto offset = Read<std::uint64_t>(entry, at + SEGMENT_OFFSET);
    const auto length = Read<std::uint64_t>(entry, at + SEGMENT_LENGTH);
    if (!InArea(offset, length)) return WriteAnswer(entry, MalformedEntryAnswer());
    // Segments point straight into the shared area, so the handler reads and writes the kernel's
    // data buffers in place.
    segments.push_back(DataSegment{area_.data() + offset, static_cast<std::size_t>(length)});
  }
  WriteAnswer(entry, handler(std::span<const std::uint8_t>(cdb, cdbLength), segments));
}

}  // namespace hlx::tcmu
