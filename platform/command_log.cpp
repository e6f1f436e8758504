/*
 * Logs each pass-through request as one line. CommandLog wraps another set of volumes and
 * remembers which letter each opened volume came from. It times every Execute on the steady clock
 * and hands the finished request block to FormatLoggedCommand, then appends and flushes the
 * resulting line under one mutex. FormatLoggedCommand reads the block only after the inner Execute
 * has returned, so the status and sense it shows are those written back.
 */
#include "platform/command_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hlx::platform {

namespace {

// Only the first 12 command bytes are logged, whatever length the command has.
constexpr std::size_t LOGGED_CDB_BYTES = 12;
// Fixed-format sense: the key is the low nibble of byte 2, the ASC is byte 12 and the ASCQ is byte
// 13; for example, 0x73 in byte 2 logs key 03.
constexpr std::size_t SENSE_KEY_BYTE = 2;
constexpr std::size_t SENSE_ASC_BYTE = 12;
constexpr std::size_t SENSE_ASCQ_BYTE = 13;
constexpr std::uint8_t SENSE_KEY_MASK = 0x0F;
constexpr std::uint8_t GOOD_STATUS = 0;
constexpr long long MICROSECONDS_PER_SECOND = 1'000'000;
constexpr char APPEND_MODE[] = "a";

std::string UtcTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto micros = time_point_cast<microseconds>(when);
  const sys_days day = floor<days>(micros);
  const year_month_day date{day};
  // The time of day is the distance from midnight, split into hours, minutes, seconds and
  // microseconds.
  const hh_mm_ss<microseconds> time{micros - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<long long>(time.subseconds().count() % MICROSECONDS_PER_SECOND));
  return text;
}

std::string Hex(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

// The sense bytes only count where the drive answered with a status that carries them.
std::string SenseOf(const PassThroughRequestBlock& block, std::uint32_t error) {
  if (error != PASSTHROUGH_OK || block.Sptd.ScsiStatus == GOOD_STATUS) return "00-00-00";
  return Hex(block.SenseBuffer[SENSE_KEY_BYTE] & SENSE_KEY_MASK) + "-" + Hex(block.SenseBuffer[SENSE_ASC_BYTE]) + "-" +
         Hex(block.SenseBuffer[SENSE_ASCQ_BYTE]);
}

}  // namespace

std::string FormatLoggedCommand(const LoggedCommand& command) {
  const ScsiPassThroughDirect& sptd = command.block->Sptd;
  std::string line = UtcTime(command.completed) + " " + std::string(1, command.letter);
  for (std::size_t index = 0; index < LOGGED_CDB_BYTES; ++index) line += " " + Hex(sptd.Cdb[index]);
  // Every direction other than data-in, including no data, is logged as out.
  line += sptd.DataIn == SCSI_IOCTL_DATA_IN ? " in " : " out ";
  line += std::to_string(sptd.DataTransferLength);
  line += " status=" + Hex(sptd.ScsiStatus);
  line += " sense=" + SenseOf(*command.block, command.error);
  line += " error=" + std::to_string(command.error);
  line += " duration_us=" + std::to_string(command.duration.count());
  return line;
}

std::unique_ptr<CommandLog> CommandLog::Open(const std::string& path, PassThroughVolumes& inner, std::string& failure) {
  std::FILE* file = std::fopen(path.c_str(), APPEND_MODE);
  if (file == nullptr) {
    failure = std::strerror(errno);
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<CommandLog>(new CommandLog(file, inner));
}

CommandLog::~CommandLog() { std::fclose(file_); }

VolumeRef CommandLog::Open(char letter) {
  const VolumeRef volume = inner_.Open(letter);
  // Only volumes that opened get a letter; a failed open leaves the map unchanged.
  if (volume != NO_VOLUME) {
    std::lock_guard guard(mutex_);
    letters_[volume] = letter;
  }
  return volume;
}

void CommandLog::Close(VolumeRef volume) {
  inner_.Close(volume);
  std::lock_guard guard(mutex_);
  letters_.erase(volume);
}

std::uint32_t CommandLog::Execute(VolumeRef volume, PassThroughRequestBlock& block) {
  const auto started = std::chrono::steady_clock::now();
  const std::uint32_t error = inner_.Execute(volume, block);
  // The duration uses the steady clock, which wall-clock changes do not affect; the timestamp is
  // taken after the request has finished.
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  Append(FormatLoggedCommand({std::chrono::system_clock::now(), LetterOf(volume), &block, error, duration}));
  return error;
}

char CommandLog::LetterOf(VolumeRef volume) {
  std::lock_guard guard(mutex_);
  const auto found = letters_.find(volume);
  // A volume that was not opened through this log is logged with '?'.
  return found == letters_.end() ? '?' : found->second;
}

// Written out at once: a program that is killed later still leaves every command it sent in the log.
void CommandLog::Append(const std::string& line) {
  std::lock_guard guard(mutex_);
  // One lock around the write and the flush keeps lines from different threads whole.
  std::fputs((line + "\n").c_str(), file_);
  std::fflush(file_);
}

}  // namespace hlx::platform
