#include "ui/updater_dialog.h"

#include "drive/command_failure.h"
#include "drive/discovery.h"
#include "drive/scsi_transport.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "ui/progress_dialog.h"
#include "ui/version_info_dialog.h"
#include "update/firmware_files.h"
#include "update/update_decision.h"

namespace hlx {

namespace {

constexpr char LINE_BREAK[] = "\r\n";
// A drive whose revision reads so has no firmware to speak of: its disc is not checked.
constexpr char BLANK_REVISION[] = "0000";
constexpr std::size_t DRIVE_IDENT_LENGTH = 16;  // vendor and the first half of the product field

// The dialog's drive list as discovery fills it: entry i is DriveTable entry i.
class DriveList final : public DriveListSink {
 public:
  DriveList(platform::WindowHost& host, platform::WindowRef window) : host_(host), window_(window) {}
  void ResetList() override { host_.ResetComboList(window_, IDC_DRIVE_LIST); }
  void AppendEntry(const std::string& text) override { host_.AppendComboEntry(window_, IDC_DRIVE_LIST, text); }

 private:
  platform::WindowHost& host_;
  platform::WindowRef window_;
};

}  // namespace

CUpdaterDlg::CUpdaterDlg(std::function<void(platform::WindowRef)> publishWindow)
    : CJobDialog(IDD_UPDATER, MainDialog, MainIndicator), publishWindow_(std::move(publishWindow)) {}

// The worker calls this dialog's overrides until its very end: it is waited for while the dialog is still
// whole, before any part of it goes.
CUpdaterDlg::~CUpdaterDlg() { WaitForJobs(PREVIOUS_JOB_WAIT); }

bool CUpdaterDlg::OnInitDialog() {
  if (publishWindow_) publishWindow_(m_hWnd);
  AddSystemMenuItem();
  Host().SetDialogIcon(m_hWnd, IDI_APPLICATION_ICON);
  Host().AssignHotKey(m_hWnd, UPDATE_HOT_KEY, IDC_UPDATE);
  Host().AssignHotKey(m_hWnd, CLOSE_HOT_KEY, win::IDCANCEL);
  // Only a plain Yes goes on: a box that could not be shown is no consent.
  if (ShowTextBox(IDS_WARNING, win::MB_YESNO | win::MB_ICONINFORMATION) != win::IDYES) {
    CloseSelf();
    return true;
  }
  if (!SetUpAndDiscover()) CloseSelf();
  return true;
}

void CUpdaterDlg::AddSystemMenuItem() {
  const std::string text = LoadText(IDS_VERSION_MENU);
  if (!text.empty()) Host().AppendSystemMenuItem(m_hWnd, IDM_ABOUTBOX, text);
}

bool CUpdaterDlg::SetUpAndDiscover() {
  if (SetUpRun() != SetupOutcome::Ready) return false;
  DriveList list(Host(), m_hWnd);
  if (DiscoverDrives(worker_, &list) == 0) {
    ShowTextBox(IDS_TARGET_NOT_FOUND, win::MB_ICONEXCLAMATION | win::MB_OK);
    return false;
  }
  SelectedDrive = 0;
  Host().SetComboSelection(m_hWnd, IDC_DRIVE_LIST, SelectedDrive);
  return PrepareVersionCheck();
}

void CUpdaterDlg::CloseSelf() {
  state_ = State::Closing;
  PostCloseToSelf();
}

bool CUpdaterDlg::PrepareVersionCheck() {
  if (!LocateMainImage(m_szImagePath)) {
    ShowImageMissing();
    return false;
  }
  m_szLoaderPath = LoaderPathFor(m_szImagePath);
  JobCode = JOB_READ_IDENTITY;
  if (!StartJobForDrive(SelectedDrive, false)) return false;
  ++identityJobsPending_;
  state_ = State::ReadingIdentity;
  return true;
}

void CUpdaterDlg::ShowImageMissing() {
  ShowTextBox(IDS_FILE_NOT_FOUND, win::MB_ICONINFORMATION | win::MB_OK, LINE_BREAK + m_szImagePath);
}

void CUpdaterDlg::OnDriveChosen() {
  if (state_ != State::ReadingIdentity && state_ != State::Ready) return;
  const int chosen = Host().ComboSelection(m_hWnd, IDC_DRIVE_LIST);
  if (chosen < 0) return;  // no entry selected: nothing to examine
  SelectedDrive = chosen;
  PrepareVersionCheck();  // on failure the state and the texts stay as they were
}

void CUpdaterDlg::DecideUpdate() {
  // Only the answer of the last identity job counts, and only while nothing else was started since.
  if (--identityJobsPending_ > 0 || state_ != State::ReadingIdentity) return;
  auto keepOrClose = [this] {
    if (decidedOnce_) state_ = State::Ready;
    else CloseSelf();
  };
  // No decision on bytes that are not this drive's answer.
  if (!IdentityValid) {
    std::string report;
    FormatCommandFailure(report);
    ShowTextBox(IDS_COMMAND_ERROR, win::MB_ICONHAND | win::MB_OK, LINE_BREAK + report);
    return keepOrClose();
  }
  const VersionCheck check = CheckVersions(IdentityCopy.data(), m_szImagePath);
  if (check.verdict == UpdateVerdict::ImageUnreadable) {
    ShowImageMissing();
    return keepOrClose();
  }
  NoteDecision(static_cast<char>(DriveTable[static_cast<std::size_t>(SelectedDrive)].Letter), check.drive.version,
               check.image.version, check.verdict == UpdateVerdict::NotNewer);
  if (check.verdict == UpdateVerdict::NotNewer) {
    ShowTextBox(IDS_UPDATE_UNNECESSARY, win::MB_ICONEXCLAMATION | win::MB_OK);
    return CloseSelf();
  }
  m_szDriveVersion = TerminatedText(IdentityCopy.data() + INQUIRY_REVISION_OFFSET, INQUIRY_REVISION_LENGTH);
  m_szDriveIdent = TerminatedText(IdentityCopy.data() + INQUIRY_IDENTITY_OFFSET, DRIVE_IDENT_LENGTH);
  m_szFileVersion = TerminatedText(check.image.version.data(), check.image.version.size());
  if (m_szDriveVersion != BLANK_REVISION && IsDiscInDrive())
    ShowTextBox(IDS_DISC_IN_DRIVE, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);  // a warning: the answer is not used
  ShowVersions();
  decidedOnce_ = true;
  state_ = State::Ready;
}

bool CUpdaterDlg::IsDiscInDrive() {
  JobCode = JOB_DISC_CHECK;
  if (!StartJobForDrive(SelectedDrive, true)) return false;
  return worker_.LastJobFinished() && DiscPresent == 1;
}

void CUpdaterDlg::ShowVersions() {
  Host().SetControlText(m_hWnd, IDC_CURRENT_VERSION, m_szDriveVersion);
  Host().SetControlText(m_hWnd, IDC_NEW_VERSION, m_szFileVersion);
  Host().SetControlText(m_hWnd, IDC_DRIVE_NAME, m_szDriveIdent);
}

void CUpdaterDlg::EnableControls(bool enabled) {
  Host().EnableSystemClose(m_hWnd, enabled);
  for (const int control : {int{IDC_UPDATE}, win::IDCANCEL, int{IDC_DRIVE_LIST}}) Host().EnableControl(m_hWnd, control, enabled);
}

void CUpdaterDlg::OnUpdateButton() {
  if (state_ != State::ReadingIdentity && state_ != State::Ready) return;
  // Where only privileged processes may write firmware, say so before anything changes.
  if (!MayWriteFirmware()) return;
  EnableControls(false);
  state_ = State::Updating;
  LoaderImagePath = m_szLoaderPath;
  MainImagePath = m_szImagePath;
  JobCode = JOB_UPDATE;
  // A volume that does not open sends no notification: the dialog recovers as after a failed update.
  if (!StartJobForDrive(SelectedDrive, false)) OnUpdateFailed();
}

void CUpdaterDlg::OnJobResult(std::uintptr_t result) {
  switch (result) {
    case JOB_RESULT_UPDATED:
      return OnUpdated();
    case JOB_RESULT_UPDATE_FAILED:
      return OnUpdateFailed();
    case JOB_RESULT_IDENTITY:
      return DecideUpdate();
    case JOB_RESULT_TRANSFER_STARTED:
      ShowProgressWindow();
      state_ = State::Writing;
      return;
    default:
      return;
  }
}

void CUpdaterDlg::OnUpdated() {
  MarkUpdateDone();
  state_ = State::Restarting;
  // The drive answers again with its new firmware; the controls stay disabled.
  DriveList list(Host(), m_hWnd);
  ScanDrives(worker_, &list);
  Host().SetComboSelection(m_hWnd, IDC_DRIVE_LIST, SelectedDrive);
  CloseProgressWindow();
  RestartAfterUpdate();
}

void CUpdaterDlg::OnUpdateFailed() {
  state_ = State::Ready;
  EnableControls(true);
  CloseProgressWindow();
  ShowTextBox(IDS_UPDATE_FAILED, win::MB_ICONINFORMATION | win::MB_OK);
}

void CUpdaterDlg::RestartAfterUpdate() {
  platform::Session& session = *platform::Seams().session;
  // The older line restarts at once, without a word.
  if (AccessMethod == ACCESS_ASPI) return session.RequestRestart(platform::RestartKind::Plain);
  ShowTextBox(IDS_UPDATE_COMPLETE_RESTART, win::MB_ICONINFORMATION | win::MB_SYSTEMMODAL | win::MB_OK);
  session.RequestRestart(platform::RestartKind::WithShutdownPrivilege);
}

bool CUpdaterDlg::OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) {
  if (message == win::WM_COMMAND) {
    const int control = win::CommandId(wParam);
    const std::uintptr_t code = win::CommandCode(wParam);
    if (control == IDC_UPDATE && code == win::BN_CLICKED) OnUpdateButton();
    else if (control == IDC_DRIVE_LIST && code == win::CBN_SELCHANGE) OnDriveChosen();
    else return false;
    result = 0;
    return true;
  }
  if (message == win::WM_SYSCOMMAND && (wParam & win::SC_MASK) == IDM_ABOUTBOX) {
    CVersionInfoDlg().DoModal();
    result = 0;
    return true;
  }
  return CJobDialog::OnMessage(message, wParam, lParam, result);
}

// Escape goes on to the focused control like any other key: it never closes this dialog.
bool CUpdaterDlg::PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam) {
  return message == win::WM_KEYDOWN && wParam == win::VK_ESCAPE;
}

bool CUpdaterDlg::MayClose() const {
  return state_ != State::Updating && state_ != State::Writing && state_ != State::Restarting;
}

void CUpdaterDlg::OnCancel() { CloseWhenIdle(win::IDCANCEL); }

// The framework's OK (Enter) ends the dialog like Close, and does as little while the update runs.
void CUpdaterDlg::OnOK() { CloseWhenIdle(win::IDOK); }

void CUpdaterDlg::CloseWhenIdle(int result) {
  if (!MayClose()) return;
  // The buffers and the volume belong to a running identity job or disc check until its end; a job that
  // never ends keeps the dialog open.
  if (!worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT)) return;
  state_ = State::Closing;
  Host().EndDialog(m_hWnd, result);
}

}  // namespace hlx
