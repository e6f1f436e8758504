#pragma once
// Draws the full-screen terminal host's windows with curses: every visible dialog from its sketch in the
// order of creation (frames, labels with their line breaks, the drive list's chosen entry, buttons with
// their keys, the progress bar), the focus of the dialog that takes the keys, and the message boxes on
// top, centred. Runs on the user-interface thread only.

#include <vector>

#include "platform/linux/screen_model.h"

namespace hlx::platform::linux_host {

struct ScreenContents {
  std::vector<const HostedWindow*> windows;  // in the order of creation; the last one drawn on top
  const HostedWindow* active = nullptr;      // the dialog that takes the keys, if any
  const std::vector<BoxView>* boxes = nullptr;
};

// The key that opens the system menu's extra item, shown in the dialog's bottom line.
inline constexpr char SYSTEM_MENU_HINT[] = "F1/v";

void PaintScreen(const ScreenContents& contents);

}  // namespace hlx::platform::linux_host
