/*
 * Shows a countdown over the announced update time in a window that the user cannot close.
 * OnInitDialog starts a one-second timer and sets the bar's range to 0..ANNOUNCED_UPDATE_SECONDS.
 * Every WM_TIMER then goes to OnTick, which lowers m_nRemaining and updates the text and the bar.
 * Once the count passes zero, the wait text replaces the number. The destructor clears both global
 * indicator pointers.
 */
#include "ui/progress_dialog.h"

#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/countdown.h"
#include "resources/layouts.h"
#include "resources/texts.h"

namespace hlx {

CDlgIndicater* MainIndicator = nullptr;
CDlgIndicater* AutoIndicator = nullptr;

CDlgIndicater::CDlgIndicater() : CDialogBase(IDD_INDICATOR) {}

// Both pointers are cleared whichever of them refers to this window.
CDlgIndicater::~CDlgIndicater() {
  MainIndicator = nullptr;
  AutoIndicator = nullptr;
}

bool CDlgIndicater::OnInitDialog() {
  Host().StartTimer(m_hWnd, COUNTDOWN_TIMER_ID, COUNTDOWN_PERIOD);
  // With PROGRESS_STEP 1 per tick, the bar is full after 46 ticks, exactly when the countdown
  // shows 0.
  Host().SetProgressRange(m_hWnd, IDC_PROGRESS, 0, ANNOUNCED_UPDATE_SECONDS);
  Host().SetProgressPosition(m_hWnd, IDC_PROGRESS, 0);
  Host().EnableSystemClose(m_hWnd, false);
  return true;
}

bool CDlgIndicater::OnMessage(std::uint32_t message, std::uintptr_t, std::intptr_t, std::intptr_t& result) {
  if (message != win::WM_TIMER) return false;
  OnTick();  // whatever the timer id
  result = 0;
  return true;
}

void CDlgIndicater::OnTick() {
  --m_nRemaining;
  // Starting at 46, the first tick shows 45 and the 46th shows 0. The 47th makes it -1 and shows
  // the wait text, which every later tick writes again while the bar no longer moves.
  if (m_nRemaining >= 0) {
    Host().SetControlText(m_hWnd, IDC_COUNTDOWN, FormatCountdown(m_nRemaining, platform::Seams().facts->OemCodePage()));
    Host().AdvanceProgress(m_hWnd, IDC_PROGRESS, PROGRESS_STEP);
  } else {
    Host().SetControlText(m_hWnd, IDC_COUNTDOWN, LoadText(IDS_PLEASE_WAIT));
  }
}

void CDlgIndicater::ShowBytesWritten(std::uint64_t written, std::uint64_t total) {
  Host().ShowBytesWritten(m_hWnd, written, total);
}

// Escape goes on to the focused control like any other key: it never cancels this window.
bool CDlgIndicater::PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam) {
  return message == win::WM_KEYDOWN && wParam == win::VK_ESCAPE;
}

}  // namespace hlx
