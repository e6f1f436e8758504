/*
 * Turns one ring command into a request for the simulated drive, and the drive's result into a
 * status and sense answer. The command block is fitted into the drive's twelve-byte form. The data
 * segments are summed into one zero-filled transfer buffer. For data-out, that buffer is gathered
 * from the segments before submission; for data-in, it is scattered back into them afterwards. The
 * drive's outcome then picks the answer.
 */
#include "tools/tcmu_drive/tcmu_command_path.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace hlx::tcmu {

namespace {

// Copies no more bytes than the drive's block holds: a 6-byte block fills the first six bytes and
// leaves the rest zero, and a 16-byte block keeps only its first twelve.
sim::Cdb TwelveByteCdb(std::span<const std::uint8_t> cdb) {
  sim::Cdb bytes{};  // a shorter command block is followed by zeros, as the drive layer's builders leave them
  std::copy_n(cdb.begin(), std::min(cdb.size(), bytes.size()), bytes.begin());
  return bytes;
}

std::size_t TotalLength(std::span<const DataSegment> data) {
  return std::accumulate(data.begin(), data.end(), std::size_t{0},
                         [](std::size_t sum, const DataSegment& segment) { return sum + segment.length; });
}

// The caller sizes `into` to TotalLength of the same segments, so the copies end exactly at the
// buffer's end.
void Gather(std::span<const DataSegment> data, std::vector<std::uint8_t>& into) {
  std::size_t at = 0;
  for (const DataSegment& segment : data) {
    std::memcpy(into.data() + at, segment.bytes, segment.length);
    at += segment.length;
  }
}

void Scatter(const std::vector<std::uint8_t>& from, std::span<const DataSegment> data) {
  std::size_t at = 0;
  for (const DataSegment& segment : data) {
    std::memcpy(segment.bytes, from.data() + at, segment.length);
    at += segment.length;
  }
}

}  // namespace

CommandAnswer CheckConditionAnswer(const sim::Sense& sense) {
  CommandAnswer answer;
  answer.scsiStatus = sim::SCSI_STATUS_CHECK_CONDITION;
  const sim::FixedSense bytes = sim::MakeFixedSense(sense);
  std::copy(bytes.begin(), bytes.end(), answer.sense.begin());
  return answer;
}

bool TakesDataFromHost(std::uint8_t opcode) { return opcode == sim::SIM_OP_WRITE_BUFFER; }

CommandAnswer ServeCommand(sim::SimDrive& drive, std::string_view target, std::span<const std::uint8_t> cdb,
                           std::span<const DataSegment> data) {
  sim::SimRequest request;
  request.cdb = TwelveByteCdb(cdb);
  const std::size_t length = TotalLength(data);
  std::vector<std::uint8_t> transfer(length, 0);
  const bool dataIn = length > 0 && !TakesDataFromHost(request.cdb[0]);
  request.direction = dataIn ? sim::Direction::In : sim::Direction::Out;
  request.data = transfer.data();
  request.length = static_cast<std::uint32_t>(length);
  if (!dataIn) Gather(data, transfer);

  const sim::SimResult result = drive.Submit(request, target);
  // Scattered before the outcome is examined, so a failing data-in command also overwrites the
  // host's segments with the buffer's contents.
  if (dataIn) Scatter(transfer, data);
  switch (result.outcome) {
    case sim::Outcome::Ok: return CommandAnswer{};
    case sim::Outcome::Fail: return CheckConditionAnswer(result.sense);
    case sim::Outcome::Refused: return CheckConditionAnswer(SENSE_TRANSPORT_REFUSED);
  }
  // Reached only for an outcome value outside the three named cases, which is answered as GOOD.
  return CommandAnswer{};
}

}  // namespace hlx::tcmu
