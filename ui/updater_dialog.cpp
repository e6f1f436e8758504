#include "ui/updater_dialog.h"

#include "drive/discovery.h"
#include "drive/drive_access.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "ui/progress_dialog.h"
#include "ui/updater_states.h"
#include "ui/version_info_dialog.h"
#include "update/firmware_files.h"
#include "update/update_decision.h"

namespace hlx {

namespace {

constexpr char LINE_BREAK[] = "\r\n";
// A drive whose revision reads so has no firmware to speak of: its disc is not checked.
constexpr char BLANK_REVISION[] = "0000";
constexpr std::size_t DRIVE_IDENT_LENGTH = 16;  // vendor and the first half of the product field

// The dialog's drive list as discovery fills it: entry i is the drive FoundDrive(i).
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

// The worker calls this dialog's overrides until it is cut off from it: that happens while the dialog is
// still whole, before any part of it goes.
CUpdaterDlg::~CUpdaterDlg() { LetGoOfJobs(); }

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
  m_nSelectedDrive = 0;
  Host().SetComboSelection(m_hWnd, IDC_DRIVE_LIST, m_nSelectedDrive);
  return PrepareVersionCheck();
}

void CUpdaterDlg::ApplyState(State state) {
  state_ = state;
  const UpdaterStateRow& row = RowOf(state);
  Host().EnableSystemClose(m_hWnd, row.systemClose);
  Host().EnableControl(m_hWnd, IDC_UPDATE, row.update);
  Host().EnableControl(m_hWnd, win::IDCANCEL, row.close);
  Host().EnableControl(m_hWnd, IDC_DRIVE_LIST, row.driveList);
}

void CUpdaterDlg::CloseSelf() {
  ApplyState(State::Closing);
  PostCloseToSelf();
}

bool CUpdaterDlg::PrepareVersionCheck() {
  if (!LocateMainImage(m_szImagePath)) {
    ShowImageMissing();
    return false;
  }
  m_szLoaderPath = LoaderPathFor(m_szImagePath);
  if (!StartJobForDrive(JOB_READ_IDENTITY, m_nSelectedDrive, false)) return false;
  ++identityJobsPending_;
  identityEntry_ = m_nSelectedDrive;
  // The decision for another drive approves nothing for this one.
  decision_.reset();
  ApplyState(State::ReadingIdentity);
  return true;
}

void CUpdaterDlg::ShowImageMissing() {
  ShowTextBox(IDS_FILE_NOT_FOUND, win::MB_ICONINFORMATION | win::MB_OK, LINE_BREAK + m_szImagePath);
}

void CUpdaterDlg::OnDriveChosen() {
  if (!RowOf(state_).driveList) return;
  const int chosen = Host().ComboSelection(m_hWnd, IDC_DRIVE_LIST);
  if (chosen < 0) return;  // no entry selected: nothing to examine
  m_nSelectedDrive = chosen;
  // The decision for the drive chosen before approves nothing for this one, even when this one's identity
  // cannot be read now.
  if (decision_ && !(decision_->driveEntry == FoundDrive(chosen))) decision_.reset();
  PrepareVersionCheck();  // on failure the state and the texts stay as they were
}

bool CUpdaterDlg::AwaitingDecision() const {
  return identityJobsPending_ == 0 && (state_ == State::ReadingIdentity || state_ == State::UpdateRequested);
}

void CUpdaterDlg::DecideUpdate(const JobResult& identity) {
  // Only the answer of the last identity job counts, and only while nothing else was started since.
  --identityJobsPending_;
  if (!AwaitingDecision()) return;
  // The list selects another drive since (whose own read could not start): this answer decides nothing,
  // and an update asked for meanwhile does not run.
  if (identityEntry_ != m_nSelectedDrive) return ApplyState(State::Ready);
  // A check that fails decides nothing: an update asked for meanwhile does not run.
  auto keepOrClose = [this] {
    if (decidedOnce_) ApplyState(State::Ready);
    else CloseSelf();
  };
  // No decision on bytes that are not this drive's answer.
  if (!identity.identityValid) {
    ShowTextBox(IDS_COMMAND_ERROR, win::MB_ICONHAND | win::MB_OK, LINE_BREAK + identity.failureReport);
    return keepOrClose();
  }
  const UpdateDecision decision = DecideOnImages(FoundDrive(identityEntry_),
                                                identity.identity.data(), m_szImagePath, m_szLoaderPath);
  if (decision.check.verdict == UpdateVerdict::ImageUnreadable) {
    ShowImageMissing();
    return keepOrClose();
  }
  NoteDecision(static_cast<char>(FoundDrive(identityEntry_).Letter), decision.check.drive.version,
               decision.check.image.version, decision.check.verdict == UpdateVerdict::NotNewer);
  if (decision.check.verdict == UpdateVerdict::NotNewer) {
    ShowTextBox(IDS_UPDATE_UNNECESSARY, win::MB_ICONEXCLAMATION | win::MB_OK);
    return CloseSelf();
  }
  m_szDriveVersion = TerminatedText(identity.identity.data() + INQUIRY_REVISION_OFFSET, INQUIRY_REVISION_LENGTH);
  m_szDriveIdent = TerminatedText(identity.identity.data() + INQUIRY_IDENTITY_OFFSET, DRIVE_IDENT_LENGTH);
  m_szFileVersion = TerminatedText(decision.check.image.version.data(), decision.check.image.version.size());
  // The disc warning's answer decides nothing for a user who presses Update after it; an update asked
  // for before it was shown runs only when the warning is answered OK.
  bool warningDeclined = false;
  if (m_szDriveVersion != BLANK_REVISION && IsDiscInDrive())
    warningDeclined = ShowTextBox(IDS_DISC_IN_DRIVE, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION) != win::IDOK;
  // Another drive chosen while the warning was up: its own decision follows.
  if (!AwaitingDecision()) return;
  decision_ = decision.approved;
  ShowVersions();
  decidedOnce_ = true;
  if (state_ == State::UpdateRequested && !warningDeclined) return StartUpdate();
  ApplyState(State::Ready);
}

bool CUpdaterDlg::IsDiscInDrive() {
  if (!StartJobForDrive(JOB_DISC_CHECK, m_nSelectedDrive, true)) return true;
  // A check that has not ended within its wait never counts as "no disc": the disc is taken as present,
  // and the update's own start waits for the check to end.
  const std::optional<JobResult> check = worker_.LastJobFinished() ? worker_.WaitedResult() : std::nullopt;
  return !check || check->discPresent;
}

void CUpdaterDlg::ShowVersions() {
  Host().SetControlText(m_hWnd, IDC_CURRENT_VERSION, m_szDriveVersion);
  Host().SetControlText(m_hWnd, IDC_NEW_VERSION, m_szFileVersion);
  Host().SetControlText(m_hWnd, IDC_DRIVE_NAME, m_szDriveIdent);
}

void CUpdaterDlg::OnUpdateButton() {
  if (!RowOf(state_).update) return;
  // Only a decision that offered the update for the selected drive starts it. A press while the identity
  // is still being read waits for that decision and follows it.
  if (state_ == State::ReadingIdentity) {
    if (MayWriteFirmware()) ApplyState(State::UpdateRequested);
    return;
  }
  if (!decision_ || !(decision_->driveEntry == FoundDrive(m_nSelectedDrive))) return;
  StartUpdate();
}

void CUpdaterDlg::StartUpdate() {
  // Where only privileged processes may write firmware, say so before anything changes.
  if (!MayWriteFirmware()) return ApplyState(State::Ready);
  ApplyState(State::Updating);
  // A volume that does not open sends no notification: the dialog recovers as after a failed update.
  if (!StartJobForDrive(JOB_UPDATE, m_nSelectedDrive, false, decision_)) OnUpdateFailed();
}

void CUpdaterDlg::OnJobResult(std::uintptr_t result, const JobResult* ended) {
  switch (result) {
    case JOB_RESULT_UPDATED:
      return OnUpdated();
    case JOB_RESULT_UPDATE_FAILED:
      return OnUpdateFailed();
    case JOB_RESULT_NOT_NEEDED:
      // The drive asked again just before the update is not the one decided on, or no longer older.
      ShowTextBox(IDS_UPDATE_UNNECESSARY, win::MB_ICONEXCLAMATION | win::MB_OK);
      return CloseSelf();
    case JOB_RESULT_IDENTITY:
      if (ended != nullptr) DecideUpdate(*ended);
      return;
    case JOB_RESULT_TRANSFER_STARTED:
      ShowProgressWindow();
      ApplyState(State::Writing);
      return;
    default:
      return;
  }
}

void CUpdaterDlg::OnUpdated() {
  MarkUpdateDone();
  ApplyState(State::Restarting);
  // The drive answers again with its new firmware; the controls stay disabled.
  DriveList list(Host(), m_hWnd);
  ScanDrives(worker_, &list);
  Host().SetComboSelection(m_hWnd, IDC_DRIVE_LIST, m_nSelectedDrive);
  CloseProgressWindow();
  RestartAfterUpdate();
}

void CUpdaterDlg::OnUpdateFailed() {
  ApplyState(State::Ready);
  CloseProgressWindow();
  ShowTextBox(IDS_UPDATE_FAILED, win::MB_ICONINFORMATION | win::MB_OK);
}

void CUpdaterDlg::RestartAfterUpdate() {
  platform::Session& session = *platform::Seams().session;
  // The older line restarts at once, without a word.
  if (ReachesDrivesByAspi()) return session.RequestRestart(platform::RestartKind::Plain);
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
  if (message == win::WM_POWERBROADCAST && wParam == win::PBT_APMQUERYSUSPEND && RowOf(state_).allowSuspend) {
    result = 1;
    return true;
  }
  return CJobDialog::OnMessage(message, wParam, lParam, result);
}

bool CUpdaterDlg::EndSessionAllowed() const { return RowOf(state_).allowEndSession; }

// Escape goes on to the focused control like any other key unless the state lets it end the dialog.
bool CUpdaterDlg::PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam) {
  return message == win::WM_KEYDOWN && wParam == win::VK_ESCAPE && !RowOf(state_).escapeActs;
}

void CUpdaterDlg::OnCancel() { CloseWhenIdle(win::IDCANCEL, RowOf(state_).closeActs); }

// The framework's OK (Enter) ends the dialog like Close, and does as little while the update runs.
void CUpdaterDlg::OnOK() { CloseWhenIdle(win::IDOK, RowOf(state_).okActs); }

void CUpdaterDlg::CloseWhenIdle(int result, bool acts) {
  if (!acts) return;
  // The buffers and the volume belong to a running identity job or disc check until its end; a job that
  // never ends keeps the dialog open.
  if (!worker_.WaitUntilIdle(PREVIOUS_JOB_WAIT)) return;
  ApplyState(State::Closing);
  Host().EndDialog(m_hWnd, result);
}

}  // namespace hlx
