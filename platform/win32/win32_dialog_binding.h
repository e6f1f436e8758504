#pragma once
// How a Windows dialog of ours reaches its DialogProc: the one dialog procedure of the program, the
// binding that each dialog carries from WM_INITDIALOG until its destruction, and the pre-translation of
// the messages meant for our dialogs. Include after <windows.h>.

#include <memory>

#include "platform/window_host.h"

namespace hlx::platform::dialog_binding {

struct DialogBinding {
  DialogProc* proc = nullptr;
  bool modal = false;  // ended with EndDialog; a modeless dialog is hidden instead
};

// What the creator of a dialog hands to the dialog procedure as the creation parameter. The binding
// passes to the window at WM_INITDIALOG; if the window never gets that far, the creator still holds it.
struct DialogCreation {
  std::unique_ptr<DialogBinding> binding;
  // Where the new window is noted as the program's main window; null when another one is main.
  WindowRef* mainWindow = nullptr;
};

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The binding of one of our dialogs; nullptr for any other window, and for ours once destruction began.
DialogBinding* BindingOf(HWND window);
// Detaches the window from its DialogProc: from now on no message reaches the proc.
void Unbind(HWND window);

// Gives a message meant for one of our dialogs the dialog's own pre-translation and the dialog
// manager's keyboard handling; true when the message has been dealt with and must not be dispatched.
bool PreTranslateDialogMessage(MSG& message);

// The thread's message filter: the same pre-translation inside the system's modal loops.
LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace hlx::platform::dialog_binding
