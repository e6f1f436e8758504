#include "ui/auto_dialog.h"

#include <array>

#include "drive/discovery.h"
#include "drive/drive_access.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "ui/progress_dialog.h"
#include "update/firmware_files.h"
#include "update/update_decision.h"

namespace hlx {

namespace {
constexpr char LINE_BREAK[] = "\r\n";
}  // namespace

CAutoDlg::CAutoDlg() : CJobDialog(IDD_AUTO, AutoDialog, AutoIndicator) {
  created_ = CreateModeless();
  // Without its window the mode can never be told how a job ended: it ends here, and says so.
  if (!created_) {
    ShowTextBox(IDS_UNEXPECTED_ERROR, win::MB_ICONHAND | win::MB_OK);
    EndRun(EXIT_NOT_UPDATED);
  }
}

// The worker calls this dialog's overrides until its very end: it is waited for while the dialog is still
// whole, before any part of it goes.
CAutoDlg::~CAutoDlg() { LetGoOfJobs(); }

bool CAutoDlg::OnInitDialog() {
  switch (SetUpRun()) {
    case SetupOutcome::AnotherUpdater:
      PostCloseToSelf();
      Host().PostQuit(EXIT_NOT_UPDATED);
      return true;
    case SetupOutcome::NoBuffers:
      PostCloseToSelf();
      EndRun(EXIT_NOT_UPDATED);
      return true;
    case SetupOutcome::Ready:
      break;
  }
  // This mode works only through pass-through; the ASPI line ends at once, without a word.
  if (ReachesDrivesByAspi()) {
    EndRun(EXIT_NOT_UPDATED);
    return true;
  }
  CheckAndStartUpdate();
  return true;
}

void CAutoDlg::CheckAndStartUpdate() {
  const int found = DiscoverDrives(worker_, nullptr);
  if (found == 0) return StopWithMessage(IDS_TARGET_NOT_FOUND);
  // Nothing is updated when the target is not unique, not even the first drive.
  if (found > 1) return StopWithMessage(IDS_MORE_THAN_ONE_DRIVE);

  const auto letter = static_cast<char>(FoundDrive(0).Letter);
  // The INQUIRY below goes out from this thread: no probe of the scan may still be running. A probe that
  // never ends is a drive that does not answer: said as such, never a silent end.
  if (!worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT)) return StopWithMessage(IDS_COMMAND_ERROR);
  DecideAndStart(letter);
}

void CAutoDlg::DecideAndStart(char letter) {
  // No decision is made on stale data: a drive that does not answer its INQUIRY is reported.
  std::array<std::uint8_t, DIRECT_INQUIRY_LENGTH> inquiry{};
  std::string report;
  switch (InquireDirectly(letter, inquiry, report)) {
    case DirectInquiry::VolumeClosed:
      return EndRun(EXIT_NOT_UPDATED);
    case DirectInquiry::Failed:
      return StopWithMessage(IDS_COMMAND_ERROR, LINE_BREAK + report);
    case DirectInquiry::Answered:
      break;
  }
  DriveEntry drive = FoundDrive(0);
  drive.Letter = static_cast<std::uint8_t>(letter);
  const UpdateDecision decision = DecideOnImages(drive, inquiry.data(), MAIN_IMAGE_NAME, LOADER_IMAGE_NAME);
  const VersionCheck& check = decision.check;
  m_szDriveVersion = check.drive.version;
  m_szFileVersion = check.image.version;
  NoteDecision(letter, m_szDriveVersion, m_szFileVersion, check.verdict == UpdateVerdict::NotNewer);
  // The bare name is what is opened; the user is shown where that is.
  if (check.verdict == UpdateVerdict::ImageUnreadable)
    return StopWithMessage(IDS_FILE_NOT_FOUND, LINE_BREAK + ImagePathShown());
  if (check.verdict == UpdateVerdict::NotNewer) return StopWithMessage(IDS_UPDATE_UNNECESSARY);
  // Where only privileged processes may write firmware, say so before anything is written.
  if (!MayWriteFirmware()) return StopAfterMessage();

  // A log of this mode names the drive and both versions before anything is written to it.
  Host().ReportOutcome(UpdateBeginsLine(Facts()));
  DriveJob job{JOB_UPDATE, drive, decision.approved};
  if (!worker_.StartDriveJobForLetter(std::move(job), false)) OnUpdateFailed();
}

std::string CAutoDlg::ImagePathShown() {
  std::string path;
  LocateMainImage(path);
  return path;
}

void CAutoDlg::StopWithMessage(int textId, const std::string& suffix) {
  if (textId != IDS_UPDATE_UNNECESSARY) NoteStop(LoadText(textId) + suffix);
  // Every obstacle of this mode is reported with the exclamation icon; a command error with its report.
  const unsigned icon = textId == IDS_COMMAND_ERROR ? win::MB_ICONHAND : win::MB_ICONEXCLAMATION;
  ShowTextBox(textId, icon | win::MB_OK, suffix);
  StopAfterMessage();
}

void CAutoDlg::StopAfterMessage() {
  // The drive's volume is given up on every stop; never under a probe that may still run.
  worker_.CloseDriveHandle();
  PostCloseToSelf();
  EndRun(EXIT_NOT_UPDATED);
}

void CAutoDlg::EndRun(int exitCode) {
  screenSaver_.Restore();
  Host().PostQuit(exitCode);
}

void CAutoDlg::OnJobResult(std::uintptr_t result, const JobResult*) {
  switch (result) {
    case JOB_RESULT_TRANSFER_STARTED:
      return ShowProgressWindow();
    case JOB_RESULT_UPDATED:
      return OnUpdated();
    case JOB_RESULT_UPDATE_FAILED:
      return OnUpdateFailed();
    case JOB_RESULT_NOT_NEEDED:
      return StopWithMessage(IDS_UPDATE_UNNECESSARY);
    default:
      return;
  }
}

void CAutoDlg::OnUpdated() {
  MarkUpdateDone();
  ScanVolumeDrives(worker_, nullptr);  // the drive answers again with its new firmware
  CloseProgressWindow();
  Host().ReportOutcome(LoadText(IDS_COMPLETED));
  EndRun(EXIT_UPDATED);
}

void CAutoDlg::OnUpdateFailed() {
  CloseProgressWindow();
  ShowTextBox(IDS_UPDATE_FAILED, win::MB_ICONINFORMATION | win::MB_OK);
  EndRun(EXIT_NOT_UPDATED);
}

}  // namespace hlx
