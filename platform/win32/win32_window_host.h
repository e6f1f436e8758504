#pragma once
// The Windows window host: real dialogs from the program's resource templates, driven through the
// wide-character API (our texts are UTF-8 and are converted on the way in). Declared without any
// Windows header, like the other Windows backends; windows are kept as the seam's integer references.
//
// Each dialog of ours carries a binding to its DialogProc from WM_INITDIALOG until its destruction. The
// program's dialogs get the pre-translation that the dialogs expect: Escape goes to the dialog itself
// as WM_KEYDOWN (the dialog filters it or cancels), and the dialog manager's keyboard handling follows
// for every other key. Our own message loop does that, and a message filter on the user-interface
// thread does the same inside the system's modal loops (modal dialogs, message boxes).

#include <cstdint>
#include <string>

#include "platform/window_host.h"

namespace hlx::platform {

class Win32WindowHost final : public WindowHost {
 public:
  // Registers the common controls (the progress bar) and installs the message filter on the calling
  // thread, which must be the user-interface thread.
  Win32WindowHost();
  ~Win32WindowHost() override;
  Win32WindowHost(const Win32WindowHost&) = delete;
  Win32WindowHost& operator=(const Win32WindowHost&) = delete;

  WindowRef CreateModelessDialog(int templateId, DialogProc& proc) override;
  int RunModalDialog(int templateId, DialogProc& proc) override;
  void EndDialog(WindowRef window, int result) override;
  void ShowWindow(WindowRef window, int showCommand) override;
  void DestroyDialog(WindowRef window) override;
  bool PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void PostQuit(int exitCode) override;
  int RunMessageLoop() override;
  int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) override;
  void SetControlText(WindowRef window, int controlId, const std::string& text) override;
  void SetProgressRange(WindowRef window, int controlId, int low, int high) override;
  void SetProgressPosition(WindowRef window, int controlId, int position) override;
  void AdvanceProgress(WindowRef window, int controlId, int delta) override;
  void StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) override;
  void EnableSystemClose(WindowRef window, bool enabled) override;
  // The dialog is drawn from its own template: the sketch is not needed.
  void DescribeDialog(WindowRef, const DialogSketch&) override {}
  void EnableControl(WindowRef window, int controlId, bool enabled) override;
  void ResetComboList(WindowRef window, int controlId) override;
  void AppendComboEntry(WindowRef window, int controlId, const std::string& text) override;
  void SetComboSelection(WindowRef window, int controlId, int index) override;
  int ComboSelection(WindowRef window, int controlId) override;
  void AppendSystemMenuItem(WindowRef window, std::uintptr_t commandId, const std::string& text) override;
  void SetDialogIcon(WindowRef window, int iconId) override;
  // Windows has its own keyboard interface for dialogs (Tab, Enter, access keys).
  void AssignHotKey(WindowRef, char, int) override {}

 private:
  // The owner of a dialog made now: the program's main window, as a dialog framework gives it.
  WindowRef OwnerOfNewDialog();

  // The first dialog made while no other of ours lives: the automatic-mode dialog or the main dialog.
  WindowRef mainWindow_ = NO_WINDOW;
  // The message filter's hook handle.
  void* messageFilter_ = nullptr;
};

}  // namespace hlx::platform
