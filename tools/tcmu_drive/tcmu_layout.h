#pragma once
// The layout of a target_core_user device's shared area, as the kernel's user-space target publishes it
// (ring version 2): a mailbox at the start, the command ring at the mailbox's ring offset, and the data of
// every command beyond the ring. All fields are little-endian and read and written by their offsets. An
// entry's header is packed, but the request after it keeps the natural alignment of its 64-bit fields. The data segments carry 64-bit offsets and lengths: the handler serves 64-bit kernels.

#include <cstddef>
#include <cstdint>

namespace hlx::tcmu::layout {

// Mailbox.
inline constexpr std::uint16_t MAILBOX_VERSION_SUPPORTED = 2;
inline constexpr std::size_t MAILBOX_VERSION = 0;      // 16 bits
inline constexpr std::size_t MAILBOX_RING_OFFSET = 4;  // 32 bits, from the start of the area
inline constexpr std::size_t MAILBOX_RING_SIZE = 8;    // 32 bits
inline constexpr std::size_t MAILBOX_HEAD = 12;        // 32 bits, moved by the kernel past each new entry
inline constexpr std::size_t MAILBOX_TAIL = 64;        // 32 bits, moved by the handler, on a cache line of its own
inline constexpr std::size_t MAILBOX_SIZE = 128;

// Every ring entry starts with a header; its first word is the entry's length (a multiple of 8, in the
// upper bits) and its kind (the lowest three bits).
inline constexpr std::size_t ENTRY_LENGTH_AND_KIND = 0;  // 32 bits
inline constexpr std::size_t ENTRY_HANDLER_FLAGS = 7;    // 8 bits, set by the handler
inline constexpr std::size_t ENTRY_HEADER_SIZE = 8;
inline constexpr std::uint32_t ENTRY_KIND_MASK = 0x7;
inline constexpr std::uint32_t ENTRY_KIND_PAD = 0;  // skip to the ring's start
inline constexpr std::uint32_t ENTRY_KIND_COMMAND = 1;
inline constexpr std::uint32_t ENTRY_KIND_TASK_MANAGEMENT = 2;  // a notice only; nothing to answer
inline constexpr std::uint8_t HANDLER_FLAG_UNKNOWN_KIND = 0x1;

// A command entry's request, after the header.
inline constexpr std::size_t REQUEST_SEGMENT_COUNT = 8;  // 32 bits: data segments of the command
inline constexpr std::size_t REQUEST_CDB_OFFSET = 24;    // 64 bits, from the start of the area
inline constexpr std::size_t REQUEST_SEGMENTS = 48;      // the data segments, one after the other
inline constexpr std::size_t SEGMENT_OFFSET = 0;         // 64 bits, from the start of the area
inline constexpr std::size_t SEGMENT_LENGTH = 8;         // 64 bits
inline constexpr std::size_t SEGMENT_SIZE = 16;

// The answer overwrites the request, after the header.
inline constexpr std::size_t ANSWER_SCSI_STATUS = 8;  // 8 bits
inline constexpr std::size_t ANSWER_SENSE = 16;       // the sense area
inline constexpr std::size_t ANSWER_SENSE_SIZE = 96;
// A command entry is never shorter than its answer.
inline constexpr std::size_t COMMAND_ENTRY_MIN_SIZE = ANSWER_SENSE + ANSWER_SENSE_SIZE;

}  // namespace hlx::tcmu::layout
