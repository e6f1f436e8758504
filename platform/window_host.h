#pragma once
// Window and dialog host seam: dialogs from template ids, their controls, posted messages across threads,
// timers, the quit request with its exit code, and message boxes owned by a dialog. Win32 dialogs, a
// terminal front end and the tests' headless host stand behind it.

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/handles.h"

namespace hlx::platform {

// What a dialog does with its window: initialisation inside creation, then one message at a time, all on
// the user-interface thread.
class DialogProc {
 public:
  virtual ~DialogProc() = default;
  // Runs inside the creation of `window`, before the creator gets it back.
  virtual bool InitDialog(WindowRef window) = 0;
  // Handles one message and returns its result.
  virtual std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Creates a modeless dialog from a template; it is shown only when the template says so.
  virtual WindowRef CreateModelessDialog(int templateId, DialogProc& proc) = 0;
  // Runs a dialog modally until it ends; returns its result.
  virtual int RunModalDialog(int templateId, DialogProc& proc) = 0;
  // Ends a dialog: a modal run returns `result`; a modeless dialog goes off the screen (hidden).
  virtual void EndDialog(WindowRef window, int result) = 0;
  virtual void ShowWindow(WindowRef window, int showCommand) = 0;
  virtual void DestroyDialog(WindowRef window) = 0;

  // Queues a message for the window; callable from any thread. False when the window is gone.
  virtual bool PostToWindow(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // Asks the message loop to end with `exitCode` once the messages posted before are handled.
  virtual void PostQuit(int exitCode) = 0;
  // Runs the message loop of the user-interface thread until the quit request; returns its code.
  virtual int RunMessageLoop() = 0;

  // A message box owned by `owner`, modal on the calling thread (any thread); returns the button.
  virtual int ShowMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned type) = 0;

  virtual void SetControlText(WindowRef window, int controlId, const std::string& text) = 0;
  virtual void SetProgressRange(WindowRef window, int controlId, int low, int high) = 0;
  virtual void SetProgressPosition(WindowRef window, int controlId, int position) = 0;
  virtual void AdvanceProgress(WindowRef window, int controlId, int delta) = 0;
  // Delivers WM_TIMER with `timerId` to the window every `period` until the window is destroyed.
  virtual void StartTimer(WindowRef window, std::uintptr_t timerId, Milliseconds period) = 0;
  // Grays the Close item of the window's system menu (and the caption's close button), or enables it.
  virtual void EnableSystemClose(WindowRef window, bool enabled) = 0;
};

}  // namespace hlx::platform
