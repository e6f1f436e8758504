#pragma once
// Window and dialog host seam: dialogs from template ids, their controls, posted messages across threads,
// timers, the quit request with its exit code, and message boxes owned by a dialog. Win32 dialogs, a
// terminal front end and the tests' headless host stand behind it.

#include <cstdint>
#include <string>
#include <vector>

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

// What a dialog looks like, for hosts that draw dialogs themselves (terminal front ends): the caption and
// every control with its text and place in dialog units, in template order. Hosts with templates of their
// own (Win32) need none of it.
enum class ControlShape { Label, Button, Frame, List, ProgressBar };

struct ControlSketch {
  int id = -1;  // -1 for a control that the program never addresses
  ControlShape shape = ControlShape::Label;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DialogSketch {
  std::string caption;
  int width = 0;
  int height = 0;
  std::vector<ControlSketch> controls;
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

  // Tells the host what the dialog looks like; called once, inside its creation, before any control text.
  virtual void DescribeDialog(WindowRef window, const DialogSketch& sketch) = 0;
  virtual void EnableControl(WindowRef window, int controlId, bool enabled) = 0;

  // The drop-down list of a dialog. Entries are appended at the end, never sorted in. Choosing another
  // entry delivers WM_COMMAND with CBN_SELCHANGE and the control id to the dialog; setting the selection
  // from the program delivers nothing.
  virtual void ResetComboList(WindowRef window, int controlId) = 0;
  virtual void AppendComboEntry(WindowRef window, int controlId, const std::string& text) = 0;
  virtual void SetComboSelection(WindowRef window, int controlId, int index) = 0;
  // The selected entry; -1 when none is.
  virtual int ComboSelection(WindowRef window, int controlId) = 0;

  // Appends a separator and an item to the window's system menu; choosing it delivers WM_SYSCOMMAND with
  // `commandId` to the dialog.
  virtual void AppendSystemMenuItem(WindowRef window, std::uintptr_t commandId, const std::string& text) = 0;
  // The icon that the window shows in its caption and task list (an icon resource id).
  virtual void SetDialogIcon(WindowRef window, int iconId) = 0;
  // On a terminal, `key` presses the button `controlId` of the window, while that button is enabled.
  virtual void AssignHotKey(WindowRef window, char key, int controlId) = 0;
  // A closing word for a log or a terminal where the program ran without a window to show it (the
  // automatic mode's success). Windows shows nothing: the exit code says it there.
  virtual void ReportOutcome(const std::string&) {}
  // A notice from outside the dialogs that the user must see at once (a request to end the program that
  // waits for the update's end); callable from any thread. Terminal hosts show it where the user looks
  // and keep it for afterwards; Windows has no such requests.
  virtual void ShowNotice(const std::string&) {}
  // How many bytes of the image being written the drive has accepted. Terminal hosts show it under the
  // window's countdown; the Windows dialog keeps its own window as it is and shows nothing more.
  virtual void ShowBytesWritten(WindowRef, std::uint64_t /*written*/, std::uint64_t /*total*/) {}
};

}  // namespace hlx::platform
