#include "drive/command_failure.h"

#include <cstdio>

#include "drive/scsi_transport.h"

namespace hlx {

namespace {

// The report's wording, byte for byte; every value is an unsigned byte, so none is sign-extended.
constexpr char COMMAND_LINE_FORMAT[] =
    "Command    : %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x ";
constexpr char SENSE_LINE_FORMAT[] = "Sense Code : %02x-%02x-%02x";
constexpr char LINE_END[] = "\r\n";  // each line ends in CR LF, the last one too

// Room for the longest line of the report with its terminator.
constexpr std::size_t LINE_CAPACITY = 64;

std::string CommandLine(const CommandBlock& cdb) {
  char line[LINE_CAPACITY];
  std::snprintf(line, sizeof(line), COMMAND_LINE_FORMAT, unsigned{cdb[0]}, unsigned{cdb[1]}, unsigned{cdb[2]},
                unsigned{cdb[3]}, unsigned{cdb[4]}, unsigned{cdb[5]}, unsigned{cdb[6]}, unsigned{cdb[7]},
                unsigned{cdb[8]}, unsigned{cdb[9]}, unsigned{cdb[10]}, unsigned{cdb[11]});
  return line;
}

std::string SenseLine(const SenseBytes& sense) {
  char line[LINE_CAPACITY];
  std::snprintf(line, sizeof(line), SENSE_LINE_FORMAT, unsigned{sense.key}, unsigned{sense.asc},
                unsigned{sense.ascq});
  return line;
}

}  // namespace

void FormatCommandFailure(std::string& report) {
  report = CommandLine(LastCommandBlock()) + LINE_END + SenseLine(LastSense()) + LINE_END;
}

}  // namespace hlx
