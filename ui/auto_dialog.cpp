#include "ui/auto_dialog.h"

#include <array>
#include <cstring>

#include "drive/command_failure.h"
#include "drive/discovery.h"
#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "ui/progress_dialog.h"

namespace hlx {

namespace {
constexpr char LINE_BREAK[] = "\r\n";
// Answers to the shutdown query.
constexpr std::intptr_t ALLOW_END_SESSION = 1;
constexpr std::intptr_t REFUSE_END_SESSION = 0;
}  // namespace

CAutoDlg::CAutoDlg() : CDialogBase(IDD_AUTO) {
  AutoDialog = this;
  CreateModeless();
}

CAutoDlg::~CAutoDlg() {
  // The worker uses the buffers and this dialog until its end.
  worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT);
  indicator_.reset();
  screenSaver_.Restore();
  ReleaseTransferBuffers();
  if (AutoDialog == this) AutoDialog = nullptr;
}

bool CAutoDlg::OnInitDialog() {
  if (AnotherUpdaterRuns()) {
    PostCloseToSelf();
    Host().PostQuit(EXIT_NOT_UPDATED);
    return true;
  }
  screenSaver_.TurnOffForRun(*this);
  if (!PrepareDriveAccess()) {
    PostCloseToSelf();
    EndRun(EXIT_NOT_UPDATED);
    return true;
  }
  // This mode works only through pass-through; the ASPI line ends at once, without a word.
  if (AccessMethod == ACCESS_ASPI) {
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

  const auto letter = static_cast<char>(DriveTable[0].Letter);
  // The INQUIRY below goes out from this thread: no probe of the scan may still be running.
  if (!worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT)) return EndRun(EXIT_NOT_UPDATED);
  if (DriveHandle == platform::NO_VOLUME) DriveHandle = OpenDriveVolume(letter);
  if (DriveHandle == platform::NO_VOLUME) return EndRun(EXIT_NOT_UPDATED);
  DecideAndStart(letter);
}

void CAutoDlg::DecideAndStart(char letter) {
  // No decision is made on stale data: a drive that does not answer its INQUIRY is reported.
  if (!ScsiInquiry(INQUIRY_FULL_LENGTH)) {
    std::string report;
    FormatCommandFailure(report);
    return StopWithMessage(IDS_COMMAND_ERROR, LINE_BREAK + report);
  }
  std::array<std::uint8_t, IDENTITY_COPY_SIZE> inquiry{};
  std::memcpy(inquiry.data(), ReadBuffer, inquiry.size());
  const FirmwareVersion drive = DriveFirmwareVersion(inquiry.data());
  m_szDriveVersion = drive.version;

  FirmwareVersion image;
  if (!ReadImageVersion(MAIN_IMAGE_NAME, image)) return StopWithMessage(IDS_FILE_NOT_FOUND);
  m_szFileVersion = image.version;
  if (!IsUpdateNeeded(drive, image)) return StopWithMessage(IDS_UPDATE_UNNECESSARY);
  // Where only privileged processes may write firmware, say so before anything is written.
  if (!platform::Seams().volumes->CanWriteFirmware()) return StopWithMessage(IDS_LIMITED_USER);

  LoaderImagePath = LOADER_IMAGE_NAME;
  MainImagePath = MAIN_IMAGE_NAME;
  JobCode = JOB_UPDATE;
  if (!worker_.StartDriveJobForLetter(letter, false)) OnUpdateFailed();
}

void CAutoDlg::StopWithMessage(int textId, const std::string& suffix) {
  // Every obstacle of this mode is reported with the exclamation icon; a command error with its report.
  const unsigned icon = textId == IDS_COMMAND_ERROR ? win::MB_ICONHAND : win::MB_ICONEXCLAMATION;
  ShowTextBox(textId, icon | win::MB_OK, suffix);
  // The drive's volume is given up on every stop; never under a probe that may still run.
  worker_.CloseDriveHandle();
  PostCloseToSelf();
  EndRun(EXIT_NOT_UPDATED);
}

void CAutoDlg::EndRun(int exitCode) {
  screenSaver_.Restore();
  Host().PostQuit(exitCode);
}

void CAutoDlg::PostJobDone(std::uintptr_t result, std::intptr_t end) {
  Host().PostToWindow(m_hWnd, WM_JOB_DONE, result, end);
}

int CAutoDlg::ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) {
  return Host().ShowMessageBox(m_hWnd, text, caption, type);
}

bool CAutoDlg::OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) {
  switch (message) {
    case WM_JOB_DONE:
      OnJobDone(wParam, lParam);
      result = 0;
      return true;
    case win::WM_QUERYENDSESSION:
      result = OnQueryEndSession();
      return true;
    case win::WM_POWERBROADCAST:
      if (wParam != win::PBT_APMQUERYSUSPEND) return false;
      result = win::BROADCAST_QUERY_DENY;  // never suspend while this mode runs
      return true;
    default:
      return false;
  }
}

void CAutoDlg::OnJobDone(std::uintptr_t result, std::intptr_t end) {
  worker_.OnJobDone(end);
  switch (result) {
    case JOB_RESULT_TRANSFER_STARTED:
      return OnTransferStarted();
    case JOB_RESULT_UPDATED:
      return OnUpdated();
    case JOB_RESULT_UPDATE_FAILED:
      return OnUpdateFailed();
    default:
      return;
  }
}

void CAutoDlg::OnTransferStarted() {
  indicator_ = std::make_unique<CDlgIndicater>();
  AutoIndicator = indicator_.get();
  indicator_->CreateModeless();
  Host().ShowWindow(indicator_->Window(), win::SW_SHOW);
}

void CAutoDlg::OnUpdated() {
  m_bUpdateDone = 1;
  ScanVolumeDrives(worker_, nullptr);  // the drive answers again with its new firmware
  CloseProgressWindow();
  EndRun(EXIT_UPDATED);
}

void CAutoDlg::OnUpdateFailed() {
  CloseProgressWindow();
  ShowTextBox(IDS_UPDATE_FAILED, win::MB_ICONINFORMATION | win::MB_OK);
  EndRun(EXIT_NOT_UPDATED);
}

void CAutoDlg::CloseProgressWindow() {
  if (AutoIndicator) PostSystemClose(AutoIndicator->Window());
}

std::intptr_t CAutoDlg::OnQueryEndSession() {
  if (m_bUpdateDone) return ALLOW_END_SESSION;
  ShowTextBox(IDS_EXIT_WINDOWS_LATER, win::MB_ICONEXCLAMATION | win::MB_OK);
  return REFUSE_END_SESSION;
}

}  // namespace hlx
