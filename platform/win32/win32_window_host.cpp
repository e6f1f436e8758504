#include "platform/win32/win32_window_host.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "platform/win32/win32_dialog_binding.h"
#include "platform/win32/win32_text.h"

namespace hlx::platform {

namespace {

using dialog_binding::BindingOf;
using dialog_binding::DialogBinding;
using dialog_binding::DialogCreation;

// The code that RunMessageLoop returns when the loop itself fails (GetMessageW answers -1).
constexpr int MESSAGE_LOOP_FAILED = 1;
constexpr BOOL MESSAGE_RETRIEVAL_FAILED = -1;

HWND WindowOf(WindowRef window) { return reinterpret_cast<HWND>(window); }
WindowRef RefOf(HWND window) { return reinterpret_cast<WindowRef>(window); }
HINSTANCE ProgramModule() { return GetModuleHandleW(nullptr); }

// `mainWindow` receives the new window when it is to become the program's main window.
DialogCreation NewCreation(DialogProc& proc, bool modal, WindowRef* mainWindow) {
  DialogCreation creation;
  creation.binding = std::make_unique<DialogBinding>(DialogBinding{&proc, modal});
  creation.mainWindow = mainWindow;
  return creation;
}

LRESULT SendToControl(WindowRef window, int controlId, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageW(WindowOf(window), controlId, message, wParam, lParam);
}

}  // namespace

Win32WindowHost::Win32WindowHost() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  messageFilter_ = SetWindowsHookExW(WH_MSGFILTER, dialog_binding::MessageFilterHook, nullptr, GetCurrentThreadId());
}

Win32WindowHost::~Win32WindowHost() {
  if (messageFilter_ != nullptr) UnhookWindowsHookEx(static_cast<HHOOK>(messageFilter_));
}

// A dialog framework gives a dialog made without a parent the application's main window as owner: the
// progress window stays above the main dialog, and a modal dialog disables the main dialog while it runs.
WindowRef Win32WindowHost::OwnerOfNewDialog() {
  if (BindingOf(WindowOf(mainWindow_)) == nullptr) mainWindow_ = NO_WINDOW;  // it is gone
  return mainWindow_;
}

WindowRef Win32WindowHost::CreateModelessDialog(int templateId, DialogProc& proc) {
  const WindowRef owner = OwnerOfNewDialog();
  DialogCreation creation = NewCreation(proc, false, owner == NO_WINDOW ? &mainWindow_ : nullptr);
  HWND window = CreateDialogParamW(ProgramModule(), MAKEINTRESOURCEW(templateId), WindowOf(owner),
                                   dialog_binding::DialogProcedure, reinterpret_cast<LPARAM>(&creation));
  if (window != nullptr && BindingOf(window) == nullptr) {
    // It could not be bound to its proc: nothing could ever end it.
    DestroyWindow(window);
    window = nullptr;
  }
  return RefOf(window);
}

int Win32WindowHost::RunModalDialog(int templateId, DialogProc& proc) {
  const WindowRef owner = OwnerOfNewDialog();
  DialogCreation creation = NewCreation(proc, true, owner == NO_WINDOW ? &mainWindow_ : nullptr);
  const INT_PTR result = DialogBoxParamW(ProgramModule(), MAKEINTRESOURCEW(templateId), WindowOf(owner),
                                         dialog_binding::DialogProcedure, reinterpret_cast<LPARAM>(&creation));
  return static_cast<int>(result);
}

void Win32WindowHost::EndDialog(WindowRef window, int result) {
  const HWND dialog = WindowOf(window);
  const DialogBinding* binding = BindingOf(dialog);
  if (binding == nullptr) return;
  if (binding->modal) {
    ::EndDialog(dialog, result);
  } else {
    // A modeless dialog goes off the screen; its window lives on until its creator destroys it.
    ::ShowWindow(dialog, SW_HIDE);
  }
}

void Win32WindowHost::ShowWindow(WindowRef window, int showCommand) { ::ShowWindow(WindowOf(window), showCommand); }

void Win32WindowHost::DestroyDialog(WindowRef window) {
  const HWND dialog = WindowOf(window);
  const DialogBinding* binding = BindingOf(dialog);
  // Not ours, or gone already (a modal run destroys its window when it returns).
  if (binding == nullptr) return;
  const bool modal = binding->modal;
  // The proc may be an object being torn down: from here on no message reaches it.
  dialog_binding::Unbind(dialog);
  if (modal) {
    ::EndDialog(dialog, IDCANCEL);  // a modal run that still goes on destroys its window when it returns
  } else {
    DestroyWindow(dialog);
  }
}

bool Win32WindowHost::PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam) {
  // A message posted to no window would go to the posting thread's own queue.
  if (window == NO_WINDOW) return false;
  return PostMessageW(WindowOf(window), message, wParam, lParam) != FALSE;
}

void Win32WindowHost::PostQuit(int exitCode) { PostQuitMessage(exitCode); }

int Win32WindowHost::RunMessageLoop() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);  // WM_QUIT carries the exit code
    if (got == MESSAGE_RETRIEVAL_FAILED) return MESSAGE_LOOP_FAILED;
    if (dialog_binding::PreTranslateDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int Win32WindowHost::ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption,
                                    unsigned type) {
  return MessageBoxW(WindowOf(owner), Utf16(text).c_str(), Utf16(caption).c_str(), type);
}

void Win32WindowHost::SetControlText(WindowRef window, int controlId, const std::string& text) {
  SetDlgItemTextW(WindowOf(window), controlId, Utf16(text).c_str());
}

void Win32WindowHost::SetProgressRange(WindowRef window, int controlId, int low, int high) {
  SendToControl(window, controlId, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void Win32WindowHost::SetProgressPosition(WindowRef window, int controlId, int position) {
  SendToControl(window, controlId, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32WindowHost::AdvanceProgress(WindowRef window, int controlId, int delta) {
  SendToControl(window, controlId, PBM_DELTAPOS, static_cast<WPARAM>(delta), 0);
}

void Win32WindowHost::StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) {
  const auto periodMs = static_cast<UINT>(std::max<Milliseconds::rep>(period.count(), 0));
  SetTimer(WindowOf(window), timerId, periodMs, nullptr);
}

void Win32WindowHost::EnableSystemClose(WindowRef window, bool enabled) {
  // Graying the Close item also disables the caption's close button.
  const HMENU systemMenu = GetSystemMenu(WindowOf(window), FALSE);
  if (systemMenu == nullptr) return;
  const UINT state = enabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
  EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | state);
}

void Win32WindowHost::EnableControl(WindowRef window, int controlId, bool enabled) {
  const HWND control = GetDlgItem(WindowOf(window), controlId);
  if (control != nullptr) EnableWindow(control, enabled ? TRUE : FALSE);
}

void Win32WindowHost::ResetComboList(WindowRef window, int controlId) {
  SendToControl(window, controlId, CB_RESETCONTENT, 0, 0);
}

void Win32WindowHost::AppendComboEntry(WindowRef window, int controlId, const std::string& text) {
  // Inserted at the end, whatever the list's sort style: entry i must stay the drive table's entry i.
  constexpr WPARAM AT_END = static_cast<WPARAM>(-1);
  const std::wstring wide = Utf16(text);
  SendToControl(window, controlId, CB_INSERTSTRING, AT_END, reinterpret_cast<LPARAM>(wide.c_str()));
}

void Win32WindowHost::SetComboSelection(WindowRef window, int controlId, int index) {
  SendToControl(window, controlId, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32WindowHost::ComboSelection(WindowRef window, int controlId) {
  const LRESULT selected = SendToControl(window, controlId, CB_GETCURSEL, 0, 0);
  return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void Win32WindowHost::AppendSystemMenuItem(WindowRef window, std::uintptr_t commandId, const std::string& text) {
  const HMENU systemMenu = GetSystemMenu(WindowOf(window), FALSE);
  if (systemMenu == nullptr) return;
  AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(systemMenu, MF_STRING, static_cast<UINT_PTR>(commandId), Utf16(text).c_str());
}

void Win32WindowHost::SetDialogIcon(WindowRef window, int iconId) {
  const HICON icon = LoadIconW(ProgramModule(), MAKEINTRESOURCEW(iconId));
  if (icon == nullptr) return;
  SendMessageW(WindowOf(window), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(WindowOf(window), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

}  // namespace hlx::platform
