#pragma once
// The command ring of one target_core_user device, over the shared area as the kernel maps it: the
// mailbox at the start, the ring at the mailbox's ring offset, the data of every command further on.
// The kernel appends command entries and moves the ring's head; the handler answers each entry in place
// (status and sense overwrite the request) and moves the tail past it. Every offset the kernel puts in an
// entry is checked against the area before it is followed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/tcmu_drive/tcmu_command_path.h"

namespace hlx::tcmu {

// Answers one command: its command block and the pieces of its data phase.
using CommandHandler =
    std::function<CommandAnswer(std::span<const std::uint8_t> cdb, std::span<const DataSegment> data)>;

// The length of a command block in the ring, which follows from its operation code's group as the kernel
// counts it when it copies the block there: 6, 10, 12 or 16 bytes.
std::size_t CommandBlockLength(std::uint8_t opcode);

// An entry whose offsets point outside the area is answered with this sense and never reaches the drive.
inline constexpr sim::Sense SENSE_MALFORMED_ENTRY{0x04, 0x44, 0x00};

class CommandRing {
 public:
  explicit CommandRing(std::span<std::uint8_t> area);

  // Empty when the area holds a mailbox of the layout this handler knows and a ring inside the area;
  // otherwise what is wrong.
  std::string CheckLayout() const;

  // Answers every entry from the tail up to the head the kernel published and moves the tail after
  // each one. Returns the number of commands answered, or -1 when the ring itself is broken (an entry
  // of length 0 or one that runs past the ring), in which case the tail stays where it is.
  int ServePending(const CommandHandler& handler);

 private:
  std::uint32_t LoadHead() const;
  std::uint32_t LoadTail() const;
  void StoreTail(std::uint32_t tail);
  void ServeEntry(std::uint8_t* entry, std::size_t entryLength, const CommandHandler& handler);
  bool InArea(std::uint64_t offset, std::uint64_t length) const;

  std::span<std::uint8_t> area_;
  std::uint32_t ringOffset_ = 0;
  std::uint32_t ringSize_ = 0;
};

}  // namespace hlx::tcmu
