// The program's dialog procedure and the pre-translation of our dialogs' messages.
//
// Which messages reach a DialogProc, and what the system is told:
// - WM_INITDIALOG: binds the window, then DialogProc::InitDialog; its answer says whether the system sets
//   the focus.
// - Every other message between WM_INITDIALOG and WM_DESTROY goes to DialogProc::HandleMessage. Its result
//   is handed back where a sender reads it (WM_QUERYENDSESSION, and WM_POWERBROADCAST when the dialog
//   gave an answer of its own), and the close command (WM_SYSCOMMAND with SC_CLOSE) is reported handled,
//   because the dialog's own handling (by default: cancel) is the whole of it. For everything else the
//   system's default handling follows, as for a dialog that handles nothing.
// - From WM_DESTROY on, nothing: the DialogProc may be an object being torn down.
// - Escape never reaches the dialog as the dialog manager's IDCANCEL: the pre-translation hands the key
//   to the dialog as WM_KEYDOWN, so that a dialog can filter it, as on every other host.

#include "platform/win32/win32_window_host.h"

#include <windows.h>

#include "platform/win32/win32_dialog_binding.h"

namespace hlx::platform::dialog_binding {

namespace {

// The window property under which each of our dialogs keeps its binding. A property rather than the
// window's user data: any window may be asked for it, so our dialogs are told apart from message boxes
// and drop-down lists without reading what those windows keep in their own data.
constexpr wchar_t BINDING_PROPERTY[] = L"hlx.DialogBinding";

// The four low bits of a system command's wParam are the system's own.
constexpr WPARAM SYSTEM_COMMAND_MASK = 0xFFF0;

// What a modal run returns when its dialog could not be bound.
constexpr INT_PTR UNBOUND_DIALOG_RESULT = -1;

WindowRef RefOf(HWND window) { return reinterpret_cast<WindowRef>(window); }

bool Bind(HWND window, DialogCreation& creation) {
  if (!SetPropW(window, BINDING_PROPERTY, creation.binding.get())) return false;
  creation.binding.release();  // the window owns it now; Unbind frees it
  return true;
}

INT_PTR InitDialog(HWND window, DialogCreation& creation) {
  DialogProc* proc = creation.binding->proc;
  const bool modal = creation.binding->modal;
  if (!Bind(window, creation)) {
    // Unbound, the dialog could never end: a modal run returns at once, a modeless window is destroyed
    // by its creator.
    if (modal) ::EndDialog(window, UNBOUND_DIALOG_RESULT);
    return FALSE;
  }
  if (creation.mainWindow != nullptr) *creation.mainWindow = RefOf(window);
  return proc->InitDialog(RefOf(window)) ? TRUE : FALSE;
}

// What the dialog procedure tells the system once the DialogProc has answered `message` with `result`.
INT_PTR Answer(HWND window, UINT message, WPARAM wParam, std::intptr_t result) {
  switch (message) {
    case WM_QUERYENDSESSION:
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
    case WM_POWERBROADCAST:
      // Zero is no answer: the system's default (the request is granted) stands.
      if (result == 0) return FALSE;
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
    case WM_SYSCOMMAND:
      // Handing the close command on as well would turn it into WM_CLOSE and then a second cancel
      // (IDCANCEL). Every other system command keeps the system's handling.
      return (wParam & SYSTEM_COMMAND_MASK) == SC_CLOSE ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

bool IsEscapeKey(const MSG& message) { return message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE; }

}  // namespace

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return InitDialog(window, *reinterpret_cast<DialogCreation*>(lParam));
  DialogBinding* binding = BindingOf(window);
  // Not yet bound (WM_SETFONT comes before WM_INITDIALOG), or already unbound.
  if (binding == nullptr) return FALSE;
  if (message == WM_DESTROY) {
    Unbind(window);
    return FALSE;
  }
  const std::intptr_t result = binding->proc->HandleMessage(message, wParam, lParam);
  return Answer(window, message, wParam, result);
}

DialogBinding* BindingOf(HWND window) {
  return window == nullptr ? nullptr : static_cast<DialogBinding*>(GetPropW(window, BINDING_PROPERTY));
}

void Unbind(HWND window) { delete static_cast<DialogBinding*>(RemovePropW(window, BINDING_PROPERTY)); }

bool PreTranslateDialogMessage(MSG& message) {
  if (message.hwnd == nullptr) return false;  // a message to the thread itself
  const HWND dialog = GetAncestor(message.hwnd, GA_ROOT);
  DialogBinding* binding = BindingOf(dialog);
  if (binding == nullptr) return false;
  if (IsEscapeKey(message)) {
    // The dialog filters Escape or cancels. A control that has the focus then gets the key itself,
    // untranslated, so that no Escape character reaches the dialog manager's mnemonic search either.
    binding->proc->HandleMessage(WM_KEYDOWN, message.wParam, message.lParam);
    if (message.hwnd != dialog) DispatchMessageW(&message);
    return true;
  }
  return IsDialogMessageW(dialog, &message) != FALSE;
}

LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  // Negative codes are not ours to look at; they never equal these two.
  const bool inModalLoop = code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX;
  if (inModalLoop && PreTranslateDialogMessage(*reinterpret_cast<MSG*>(lParam))) return TRUE;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace hlx::platform::dialog_binding
