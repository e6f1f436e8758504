/*
 * Builds the lines that describe a run from RunFacts. Each OwnText holds an English and a Japanese
 * text, and InUserLanguage picks the one to show. DriveAndVersions forms the common prefix, and
 * UpdateBeginsLine and SummaryLine append a status to it after ": ". OnOneLine flattens a box's
 * text for use as a report.
 */
#include "ui/run_summary.h"

#include "platform/own_text.h"
#include "platform/platform.h"

namespace hlx {

namespace {

using platform::InUserLanguage;
using platform::OwnText;

constexpr char UNKNOWN_VERSION[] = "?";

constexpr OwnText DRIVE{"drive ", "ドライブ "};
constexpr OwnText FIRMWARE{", firmware ", "、ファームウェア "};
constexpr OwnText VERSION_ARROW{" -> ", " → "};
constexpr OwnText NO_DRIVE{"no drive was updated", "アップデートしたドライブはありません"};
constexpr OwnText UPDATE_BEGINS{"the update begins now; do not power off the computer",
                                "アップデートを開始します。コンピューターの電源を切らないでください"};
constexpr OwnText UPDATED{"updated; the new firmware runs once the computer has restarted",
                          "アップデートしました。コンピューターの再起動後に新しいファームウェアで動作します"};
constexpr OwnText UPDATED_INTERRUPTED{
    "updated, then ended on request before the restart; restart the computer to run the new firmware",
    "アップデートした後、要求により再起動の前に終了しました。新しいファームウェアを使うにはコンピューターを再起動してください"};
constexpr OwnText NOT_NEWER{"not updated: the image is not newer than the drive's firmware",
                            "アップデートしませんでした: イメージはドライブのファームウェアより新しくありません"};
constexpr OwnText FAILED{"failed", "失敗しました"};
constexpr OwnText NOTHING_WRITTEN{"nothing was written to the drive", "ドライブには何も書き込んでいません"};
constexpr OwnText ENDED_ON_REQUEST{" (ended on request)", " (要求により終了しました)"};
constexpr char REASON_SEPARATOR[] = ": ";
constexpr char LINE_SEPARATOR[] = "; ";

// An empty version, one that was not read, shows as "?".
std::string VersionOrUnknown(const std::string& version) { return version.empty() ? UNKNOWN_VERSION : version; }

std::string OutcomeText(const RunFacts& facts, bool interrupted) {
  switch (facts.outcome) {
    case RunOutcome::Updated:
      return InUserLanguage(interrupted ? UPDATED_INTERRUPTED : UPDATED);
    case RunOutcome::NotNewer:
      return InUserLanguage(NOT_NEWER);
    case RunOutcome::Failed:
      // The reason follows only when a report exists; otherwise the line ends at the failed text.
      return InUserLanguage(FAILED) + (facts.report.empty() ? "" : REASON_SEPARATOR + facts.report);
    case RunOutcome::NothingWritten:
      return InUserLanguage(NOTHING_WRITTEN);
  }
  // Reached only for a value outside the listed enumerators, which yields an empty outcome.
  return {};
}

}  // namespace

std::string OnOneLine(const std::string& text) {
  std::string line;
  std::size_t start = 0;
  for (;;) {
    // CR and LF each split separately and empty parts are dropped. For example, "A\r\n\r\nB"
    // splits at 1, 2, 3 and 4, leaving only "A" and "B", which gives "A; B".
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) line += (line.empty() ? "" : LINE_SEPARATOR) + part;
    if (end == std::string::npos) return line;
    start = end + 1;
  }
}

std::string DriveAndVersions(const RunFacts& facts) {
  std::string text = InUserLanguage(DRIVE) + facts.letter + ":";
  // The device name is added only when the volumes seam exists and knows the letter; otherwise the
  // text has no parentheses.
  const std::string node = platform::Seams().volumes != nullptr ? platform::Seams().volumes->NodeName(facts.letter) : "";
  if (!node.empty()) text += " (" + node + ")";
  return text + InUserLanguage(FIRMWARE) + VersionOrUnknown(facts.driveVersion) + InUserLanguage(VERSION_ARROW) +
         VersionOrUnknown(facts.imageVersion);
}

std::string UpdateBeginsLine(const RunFacts& facts) {
  return DriveAndVersions(facts) + REASON_SEPARATOR + InUserLanguage(UPDATE_BEGINS);
}

std::string SummaryLine(const RunFacts& facts, bool interrupted) {
  // An Updated run already says it was interrupted through UPDATED_INTERRUPTED, so the suffix is
  // added only for the other outcomes.
  const std::string ended = interrupted && facts.outcome != RunOutcome::Updated ? InUserLanguage(ENDED_ON_REQUEST) : "";
  // No drive was identified, so there are no versions to show: only the report, if any, follows.
  if (facts.letter == 0) {
    const std::string reason = facts.report.empty() ? "" : REASON_SEPARATOR + facts.report;
    return InUserLanguage(NO_DRIVE) + reason + ended;
  }
  return DriveAndVersions(facts) + REASON_SEPARATOR + OutcomeText(facts, interrupted) + ended;
}

}  // namespace hlx
