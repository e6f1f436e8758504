#pragma once
// What a mode's run did, as far as the user must know after its windows are gone: the drive (its letter
// and the device behind it), its firmware version and the image's, and the outcome. The terminal hosts
// keep one line of it on the screen when the program ends, and the automatic mode's log names the drive
// and both versions before anything is written.

#include <string>

namespace hlx {

enum class RunOutcome {
  NothingWritten,  // the run ended before an update was started (closed, refused, nothing found)
  NotNewer,        // the image is not newer than the drive's firmware
  Updated,         // the firmware was written and the drive answered again
  Failed,          // the update (or the check before it) failed; `report` says why
};

struct RunFacts {
  char letter = 0;  // 0 while no drive has been identified
  std::string driveVersion;
  std::string imageVersion;
  RunOutcome outcome = RunOutcome::NothingWritten;
  std::string report;  // the failure as the program's box said it, on one line
};

// "drive E: (/dev/sr2), firmware 1.00 -> 1.03", in the user's language.
std::string DriveAndVersions(const RunFacts& facts);
// Said before the first firmware write: the drive, both versions, and that the update begins.
std::string UpdateBeginsLine(const RunFacts& facts);
// The one line that sums a run up; `interrupted` when a request from outside ended the program.
std::string SummaryLine(const RunFacts& facts, bool interrupted);
// A box's text on one line: its line breaks become "; ".
std::string OnOneLine(const std::string& text);

}  // namespace hlx
