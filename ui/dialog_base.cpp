/*
 * Implements the dialog base over the installed window host. The host calls InitDialog with the
 * new window: the handle is kept, the template's layout is described to the host, its control
 * texts are seeded, the window is shown if the layout says so, and only then does the derived
 * OnInitDialog run. HandleMessage offers each message to PreTranslateMessage, then to OnMessage,
 * and only after both decline applies the dialog manager's defaults.
 */
#include "ui/dialog_base.h"

#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"

namespace hlx {

CDialogBase::CDialogBase(int templateId) : templateId_(templateId) {}

// The window is destroyed only if InitDialog received one; a dialog whose creation failed still
// holds NO_WINDOW.
CDialogBase::~CDialogBase() {
  if (m_hWnd != platform::NO_WINDOW) Host().DestroyDialog(m_hWnd);
}

// Every host call goes through the installed seams, so a host must be installed before any dialog
// is created or shown.
platform::WindowHost& CDialogBase::Host() const { return *platform::Seams().host; }

// Only the host's returned handle decides success; m_hWnd itself is set by InitDialog during this
// call.
bool CDialogBase::CreateModeless() { return Host().CreateModelessDialog(templateId_, *this) != platform::NO_WINDOW; }

int CDialogBase::DoModal() { return Host().RunModalDialog(templateId_, *this); }

namespace {

platform::ControlShape ShapeOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
      return platform::ControlShape::Button;
    case ControlKind::GroupBox:
      return platform::ControlShape::Frame;
    case ControlKind::ComboBox:
      return platform::ControlShape::List;
    case ControlKind::ProgressBar:
      return platform::ControlShape::ProgressBar;
    case ControlKind::Static:
      break;
  }
  // Static and any kind not listed above become a plain label.
  return platform::ControlShape::Label;
}

platform::DialogSketch SketchOf(const DialogLayout& layout) {
  platform::DialogSketch sketch{std::string(layout.caption), layout.width, layout.height, {}};
  // One sketch control per layout control, in the template's order.
  for (const ControlLayout& control : layout.controls)
    sketch.controls.push_back({control.id, ShapeOf(control.kind), std::string(control.text), control.x, control.y,
                               control.width, control.height});
  return sketch;
}

}  // namespace

bool CDialogBase::InitDialog(platform::WindowRef window) {
  // Set first, because describing, seeding and showing all address this window.
  m_hWnd = window;
  if (const DialogLayout* layout = FindDialogLayout(templateId_)) Host().DescribeDialog(m_hWnd, SketchOf(*layout));
  SeedControlTexts();
  const DialogLayout* layout = FindDialogLayout(templateId_);
  if (layout && layout->visibleAtCreation) Host().ShowWindow(m_hWnd, win::SW_SHOW);
  return OnInitDialog();
}

// Hosts that draw the dialog themselves start from the texts that the template gives its controls.
void CDialogBase::SeedControlTexts() {
  const DialogLayout* layout = FindDialogLayout(templateId_);
  if (!layout) return;
  for (const ControlLayout& control : layout->controls)
    if (control.id != NO_CONTROL_ID && !control.text.empty()) Host().SetControlText(m_hWnd, control.id, std::string(control.text));
}

std::intptr_t CDialogBase::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // A message taken here returns 0 and skips both OnMessage and the defaults below.
  if (PreTranslateMessage(message, wParam)) return 0;
  std::intptr_t result = 0;
  if (OnMessage(message, wParam, lParam, result)) return result;
  // What the dialog manager does by default.
  const bool closeCommand = message == win::WM_SYSCOMMAND && (wParam & win::SC_MASK) == win::SC_CLOSE;
  const bool escapeKey = message == win::WM_KEYDOWN && wParam == win::VK_ESCAPE;
  if (closeCommand || escapeKey) OnCancel();
  if (message == win::WM_COMMAND && win::CommandCode(wParam) == win::BN_CLICKED) {
    if (win::CommandId(wParam) == win::IDCANCEL) OnCancel();
    if (win::CommandId(wParam) == win::IDOK) OnOK();
  }
  // Reached only when OnMessage declined it: the session is allowed to end.
  if (message == win::WM_QUERYENDSESSION) return 1;
  return 0;
}

bool CDialogBase::OnMessage(std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t&) { return false; }

bool CDialogBase::PreTranslateMessage(std::uint32_t, std::uintptr_t) { return false; }

void CDialogBase::OnCancel() { Host().EndDialog(m_hWnd, win::IDCANCEL); }

void CDialogBase::OnOK() { Host().EndDialog(m_hWnd, win::IDOK); }

void CDialogBase::PostCloseToSelf() { PostSystemClose(m_hWnd); }

void CDialogBase::PostSystemClose(platform::WindowRef window) {
  // Posted rather than handled at once, so the close runs after the current handler returns.
  Host().PostToWindow(window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
}

int CDialogBase::ShowTextBox(int textId, unsigned type, const std::string& suffix) {
  // The suffix is appended directly to the loaded text, so callers supply their own separator.
  return ShowRawBox(LoadText(textId) + suffix, LoadText(IDS_CAPTION), type);
}

int CDialogBase::ShowRawBox(const std::string& text, const std::string& caption, unsigned type) {
  return Host().ShowMessageBox(m_hWnd, text, caption, type);
}

}  // namespace hlx
