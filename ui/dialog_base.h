#pragma once
// The base of the program's dialogs: creation from a template through the window host, the default
// handling of the system close command and of Escape (both end the dialog, as the dialog manager does),
// and message boxes owned by the dialog with the program's caption.

#include <cstdint>
#include <string>

#include "platform/window_host.h"

namespace hlx {

class CDialogBase : public platform::DialogProc {
 public:
  explicit CDialogBase(int templateId);
  ~CDialogBase() override;
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;

  // Creates the window, modeless, without a parent; OnInitDialog runs inside. False when it failed.
  bool CreateModeless();
  // Runs the dialog modally, without a parent, until it ends; returns its result.
  int DoModal();
  platform::WindowRef Window() const { return m_hWnd; }
  int TemplateId() const { return templateId_; }

  bool InitDialog(platform::WindowRef window) override;
  std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  // Posts WM_SYSCOMMAND with SC_CLOSE to this dialog's own window: the way a dialog ends itself.
  void PostCloseToSelf();
  void PostSystemClose(platform::WindowRef window);
  // A message box owned by this dialog with the caption "firmware updater"; callable from any thread.
  int ShowTextBox(int textId, unsigned type, const std::string& suffix = {});
  int ShowRawBox(const std::string& text, const std::string& caption, unsigned type);

 protected:
  virtual bool OnInitDialog() { return true; }
  // A dialog's own handling; true when it handled the message (its result in `result`).
  virtual bool OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result);
  // True when the message is taken before the dialog's key processing (Escape filters).
  virtual bool PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam);
  // The cancel command (Escape, the close command, a button with id IDCANCEL): a modal run ends with
  // IDCANCEL, a modeless dialog goes off the screen.
  virtual void OnCancel();
  // The OK command (Enter, a button with id IDOK): the dialog ends with IDOK.
  virtual void OnOK();

  platform::WindowHost& Host() const;

  platform::WindowRef m_hWnd = platform::NO_WINDOW;

 private:
  void SeedControlTexts();
  int templateId_;
};

}  // namespace hlx
