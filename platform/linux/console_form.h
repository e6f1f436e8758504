#pragma once
// A dialog as lines of text, for the line-printing terminal host: the caption, then the controls row by
// row as the sketch places them (a frame's title on a line of its own, a list as numbered entries with the
// selected one marked, buttons with the keys that press them), then the system menu's extra item.

#include <string>

#include "platform/dialog_state.h"

namespace hlx::platform::linux_host {

// The key that chooses the system menu's extra item, and the keys that choose list entries 1 to 9.
inline constexpr char SYSTEM_MENU_KEY = 'v';
inline constexpr char FIRST_LIST_KEY = '1';
inline constexpr char LAST_LIST_KEY = '9';

std::string RenderForm(const DialogState& dialog);

// A dialog text on one line: its line breaks become blanks and access-key ampersands go.
std::string OneLine(const std::string& text);

}  // namespace hlx::platform::linux_host
