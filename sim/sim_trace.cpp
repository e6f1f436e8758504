/*
 * Records each simulated command as one text line. The lines are kept in memory and, after
 * AppendToFile succeeds, also appended to that file. A line reads: target, every CDB byte in hex,
 * direction, length, outcome, and the sense as key-asc-ascq.
 */
#include "sim/sim_trace.h"

#include <cstdio>

namespace hlx::sim {

namespace {

const char* DirectionText(Direction direction) {
  switch (direction) {
    case Direction::In: return "in";
    case Direction::Out: return "out";
    case Direction::None: return "none";
  }
  return "none";
}

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Fail: return "fail";
    case Outcome::Refused: return "refused";
  }
  return "refused";
}

std::string Hex2(std::uint8_t byte) {
  constexpr char DIGITS[] = "0123456789abcdef";
  // Two lowercase digits from the high and low nibble: 0x3B gives "3b".
  return {DIGITS[byte >> 4], DIGITS[byte & 0x0F]};
}

}  // namespace

std::string FormatTraceLine(std::string_view target, const SimRequest& request, const SimResult& result) {
  std::string line(target);
  for (std::uint8_t byte : request.cdb) line += ' ' + Hex2(byte);
  line += ' ';
  line += DirectionText(request.direction);
  line += ' ' + std::to_string(request.length) + ' ';
  line += OutcomeText(result.outcome);
  // A refused request never reached the drive, so it carries no sense.
  const Sense sense = result.outcome == Outcome::Fail ? result.sense : SENSE_GOOD;
  line += ' ' + Hex2(sense.key) + '-' + Hex2(sense.asc) + '-' + Hex2(sense.ascq);
  return line;
}

bool SimTrace::AppendToFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Opening a new path closes the earlier file. If the open fails, Append keeps lines in memory
  // only.
  if (file_.is_open()) file_.close();
  file_.open(path, std::ios::out | std::ios::app);
  return file_.is_open();
}

void SimTrace::Append(std::string line) {
  std::lock_guard lock(mutex_);
  if (file_.is_open()) {
    file_ << line << '\n';
    file_.flush();  // a program that ends abruptly still leaves every command it sent
  }
  // The memory copy is kept whether or not a file is open.
  lines_.push_back(std::move(line));
}

std::vector<std::string> SimTrace::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t SimTrace::Size() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void SimTrace::Clear() {
  std::lock_guard lock(mutex_);
  // Only the memory copy is emptied; lines already written to the file stay.
  lines_.clear();
}

}  // namespace hlx::sim
