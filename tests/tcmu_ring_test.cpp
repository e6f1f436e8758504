// The handler's command ring over a shared area laid out as the kernel lays it out: every command between
// the tail and the head is answered in place and the tail follows, padding and notices are stepped over,
// entries that point outside the area never reach the drive, and a broken ring is left alone.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/sim_types.h"
#include "tools/tcmu_drive/tcmu_layout.h"
#include "tools/tcmu_drive/tcmu_ring.h"

namespace hlx::tcmu {
namespace {

using namespace layout;

constexpr std::uint32_t RING_OFFSET = MAILBOX_SIZE;
constexpr std::uint32_t RING_SIZE = 1024;
constexpr std::uint32_t DATA_OFFSET = RING_OFFSET + RING_SIZE;
constexpr std::uint32_t AREA_SIZE = DATA_OFFSET + 4096;
constexpr std::uint32_t ENTRY_SIZE = 128;  // room for the answer, two segments and a short command block
constexpr std::uint32_t ENTRY_CDB = 112;   // where each test entry keeps its command block

template <typename T>
void Put(std::vector<std::uint8_t>& area, std::size_t at, T value) {
  std::memcpy(area.data() + at, &value, sizeof value);
}

template <typename T>
T Get(const std::vector<std::uint8_t>& area, std::size_t at) {
  T value;
  std::memcpy(&value, area.data() + at, sizeof value);
  return value;
}

struct Segment {
  std::uint64_t offset;
  std::uint64_t length;
};

class RingArea {
 public:
  RingArea() : area(AREA_SIZE, 0) {
    Put<std::uint16_t>(area, MAILBOX_VERSION, MAILBOX_VERSION_SUPPORTED);
    Put<std::uint32_t>(area, MAILBOX_RING_OFFSET, RING_OFFSET);
    Put<std::uint32_t>(area, MAILBOX_RING_SIZE, RING_SIZE);
  }

  // A command entry at ring offset `at` with its block and data segments; returns the entry's length.
  std::uint32_t Command(std::uint32_t at, const std::vector<std::uint8_t>& cdb, const std::vector<Segment>& segments) {
    const std::size_t entry = RING_OFFSET + at;
    Put<std::uint32_t>(area, entry + ENTRY_LENGTH_AND_KIND, ENTRY_SIZE | ENTRY_KIND_COMMAND);
    Put<std::uint32_t>(area, entry + REQUEST_SEGMENT_COUNT, static_cast<std::uint32_t>(segments.size()));
    Put<std::uint64_t>(area, entry + REQUEST_CDB_OFFSET, entry + ENTRY_CDB);
    std::memcpy(area.data() + entry + ENTRY_CDB, cdb.data(), cdb.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      Put<std::uint64_t>(area, entry + REQUEST_SEGMENTS + i * SEGMENT_SIZE + SEGMENT_OFFSET, segments[i].offset);
      Put<std::uint64_t>(area, entry + REQUEST_SEGMENTS + i * SEGMENT_SIZE + SEGMENT_LENGTH, segments[i].length);
    }
    return ENTRY_SIZE;
  }
  std::uint32_t Other(std::uint32_t at, std::uint32_t length, std::uint32_t kind) {
    Put<std::uint32_t>(area, RING_OFFSET + at + ENTRY_LENGTH_AND_KIND, length | kind);
    return length;
  }
  void SetTail(std::uint32_t tail) { Put<std::uint32_t>(area, MAILBOX_TAIL, tail); }
  void SetHead(std::uint32_t head) { Put<std::uint32_t>(area, MAILBOX_HEAD, head); }
  std::uint32_t Tail() const { return Get<std::uint32_t>(area, MAILBOX_TAIL); }
  std::uint8_t Status(std::uint32_t at) const { return area[RING_OFFSET + at + ANSWER_SCSI_STATUS]; }
  sim::Sense SenseAt(std::uint32_t at) const {
    const std::size_t sense = RING_OFFSET + at + ANSWER_SENSE;
    return sim::Sense{area[sense + 2], area[sense + 12], area[sense + 13]};
  }
  std::uint8_t HandlerFlags(std::uint32_t at) const { return area[RING_OFFSET + at + ENTRY_HANDLER_FLAGS]; }
  std::span<std::uint8_t> Span() { return area; }

  std::vector<std::uint8_t> area;
};

// Records what reached the drive and answers every command with a check condition of its own.
struct RecordingHandler {
  CommandAnswer operator()(std::span<const std::uint8_t> cdb, std::span<const DataSegment> data) {
    commands.emplace_back(cdb.begin(), cdb.end());
    std::string bytes;
    for (const DataSegment& segment : data) bytes.append(reinterpret_cast<const char*>(segment.bytes), segment.length);
    dataSeen.push_back(bytes);
    return CheckConditionAnswer(sim::Sense{0x02, 0x3A, static_cast<std::uint8_t>(commands.size())});
  }
  std::vector<std::vector<std::uint8_t>> commands;
  std::vector<std::string> dataSeen;
};

TEST(CommandRing, RefusesAnAreaWithoutTheKnownMailbox) {
  RingArea ring;
  EXPECT_EQ(CommandRing(ring.Span()).CheckLayout(), "");
  Put<std::uint16_t>(ring.area, MAILBOX_VERSION, 1);
  EXPECT_NE(CommandRing(ring.Span()).CheckLayout(), "");
  RingArea outside;
  Put<std::uint32_t>(outside.area, MAILBOX_RING_SIZE, AREA_SIZE);
  EXPECT_NE(CommandRing(outside.Span()).CheckLayout(), "");
  std::vector<std::uint8_t> tiny(MAILBOX_SIZE - 1, 0);
  EXPECT_NE(CommandRing(tiny).CheckLayout(), "");
}

TEST(CommandRing, AnswersEveryCommandInPlaceAcrossTheRingsEndAndStepsOverTheRest) {
  RingArea ring;
  std::memcpy(ring.area.data() + DATA_OFFSET, "abcdefgh", 8);
  // Near the end of the ring: a command with two data segments, a notice, an entry of an unknown kind, and
  // padding to the end; then a command without data at the ring's start.
  const std::uint32_t start = RING_SIZE - 3 * ENTRY_SIZE - 64;
  std::uint32_t at = start;
  const std::uint32_t first = at;
  at += ring.Command(at, {0x3B, 0x05, 0xFF, 0, 0, 0, 0, 0, 8, 0}, {{DATA_OFFSET, 3}, {DATA_OFFSET + 3, 5}});
  at += ring.Other(at, ENTRY_SIZE, ENTRY_KIND_TASK_MANAGEMENT);
  const std::uint32_t unknown = at;
  at += ring.Other(at, ENTRY_SIZE, 5);
  ring.Other(at, RING_SIZE - at, ENTRY_KIND_PAD);
  const std::uint32_t second = 0;
  const std::uint32_t head = ring.Command(second, {0x00, 0, 0, 0, 0, 0}, {});
  ring.SetTail(start);
  ring.SetHead(head);

  RecordingHandler handler;
  EXPECT_EQ(CommandRing(ring.Span()).ServePending(std::ref(handler)), 2);
  EXPECT_EQ(ring.Tail(), head);
  ASSERT_EQ(handler.commands.size(), 2u);
  EXPECT_EQ(handler.commands[0], (std::vector<std::uint8_t>{0x3B, 0x05, 0xFF, 0, 0, 0, 0, 0, 8, 0}));
  EXPECT_EQ(handler.dataSeen[0], "abcdefgh");
  EXPECT_EQ(handler.commands[1], (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ring.Status(first), sim::SCSI_STATUS_CHECK_CONDITION);
  EXPECT_EQ(ring.SenseAt(first), (sim::Sense{0x02, 0x3A, 1}));
  EXPECT_EQ(ring.SenseAt(second), (sim::Sense{0x02, 0x3A, 2}));
  EXPECT_EQ(ring.HandlerFlags(unknown) & HANDLER_FLAG_UNKNOWN_KIND, HANDLER_FLAG_UNKNOWN_KIND);
  // Nothing new: nothing to answer.
  EXPECT_EQ(CommandRing(ring.Span()).ServePending(std::ref(handler)), 0);
}

TEST(CommandRing, AnEntryPointingOutsideTheAreaNeverReachesTheDrive) {
  struct Case {
    const char* what;
    std::uint64_t cdbOffset;  // 0: the entry's own
    Segment segment;
    std::uint32_t segmentCount;
  };
  const Case cases[] = {
      {"data segment beyond the area", 0, {AREA_SIZE - 4, 8}, 1},
      {"data segment whose length wraps", 0, {DATA_OFFSET, ~std::uint64_t{0}}, 1},
      {"command block beyond the area", AREA_SIZE, {DATA_OFFSET, 8}, 1},
      {"more segments than the entry holds", 0, {DATA_OFFSET, 8}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingArea ring;
    const std::uint32_t head = ring.Command(0, {0x12, 0, 0, 0, 36, 0}, {c.segment});
    if (c.cdbOffset != 0) Put<std::uint64_t>(ring.area, RING_OFFSET + REQUEST_CDB_OFFSET, c.cdbOffset);
    Put<std::uint32_t>(ring.area, RING_OFFSET + REQUEST_SEGMENT_COUNT, c.segmentCount);
    ring.SetHead(head);
    RecordingHandler handler;
    EXPECT_EQ(CommandRing(ring.Span()).ServePending(std::ref(handler)), 1);
    EXPECT_TRUE(handler.commands.empty());
    EXPECT_EQ(ring.Status(0), sim::SCSI_STATUS_CHECK_CONDITION);
    EXPECT_EQ(ring.SenseAt(0), SENSE_MALFORMED_ENTRY);
    EXPECT_EQ(ring.Tail(), head);
  }
}

TEST(CommandRing, ABrokenRingIsLeftWhereItIs) {
  const std::uint32_t lengths[] = {0, RING_SIZE + ENTRY_SIZE};  // no length; running past the ring's end
  for (std::uint32_t length : lengths) {
    SCOPED_TRACE(length);
    RingArea ring;
    ring.Other(0, length, ENTRY_KIND_COMMAND);
    ring.SetHead(ENTRY_SIZE);
    RecordingHandler handler;
    EXPECT_EQ(CommandRing(ring.Span()).ServePending(std::ref(handler)), -1);
    EXPECT_EQ(ring.Tail(), 0u);
    EXPECT_TRUE(handler.commands.empty());
  }
}

}  // namespace
}  // namespace hlx::tcmu
