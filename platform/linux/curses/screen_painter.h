#pragma once
// Draws the full-screen terminal host's windows with curses: every visible dialog from its sketch in the
// order of creation (frames, labels with their line breaks, the drive list's chosen entry, buttons with
// their keys, the progress bar), the focus of the dialog that takes the keys, and the message boxes on
// top, centred. Runs on the user-interface thread only.

#include <string>
#include <vector>

#include "platform/linux/screen_model.h"

namespace hlx::platform::linux_host {

struct ScreenContents {
  std::vector<const HostedWindow*> windows;  // in the order of creation; the last one drawn on top
  const HostedWindow* active = nullptr;      // the dialog that takes the keys, if any
  const std::vector<BoxView>* boxes = nullptr;
  std::string notice;  // shown in the progress window (or the screen's last line); empty: none
};

// The key that opens the system menu's extra item, shown in the dialog's bottom line.
inline constexpr char SYSTEM_MENU_HINT[] = "F1/v";

void PaintScreen(const ScreenContents& contents);

// Whether every box fits the terminal as it is now; where one does not, the screen says how large the
// terminal must be instead of showing a box without its last lines.
bool BoxesFitScreen(const std::vector<BoxView>& boxes);

}  // namespace hlx::platform::linux_host
