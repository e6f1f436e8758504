/*
 * Maps one typed key to the message a dialog receives, or to nothing: Enter is always an OK click,
 * a list key picks an entry and selects it in `dialog` before reporting the change, the system
 * menu key sends the first extra item, and any other key presses the button it is bound to only
 * while that button is enabled.
 */
#include "platform/linux/dialog_keys.h"

#include <algorithm>

#include "platform/win_defs.h"

namespace hlx::platform::linux_host {

std::optional<DialogCommand> SystemMenuCommand(const DialogState& dialog) {
  if (dialog.systemMenuItems.empty()) return std::nullopt;
  // Only the first extra item is ever reachable by key.
  return DialogCommand{win::WM_SYSCOMMAND, dialog.systemMenuItems.front().first};
}

std::optional<DialogCommand> CommandForKey(DialogState& dialog, char key) {
  if (key == ENTER_KEY) return DialogCommand{win::WM_COMMAND, win::MakeCommand(win::IDOK, win::BN_CLICKED)};
  // FIRST_LIST_KEY picks entry 0, the next key entry 1, and so on.
  if (key >= FIRST_LIST_KEY && key <= LAST_LIST_KEY) {
    const auto entry = static_cast<std::size_t>(key - FIRST_LIST_KEY);
    // An enabled list too short for the entry is skipped, so a later, longer list can take the
    // key.
    const auto list = std::find_if(dialog.lists.begin(), dialog.lists.end(), [&](const auto& candidate) {
      return dialog.IsEnabled(candidate.first) && entry < candidate.second.size();
    });
    if (list == dialog.lists.end()) return std::nullopt;
    dialog.Select(list->first, static_cast<int>(entry));
    return DialogCommand{win::WM_COMMAND, win::MakeCommand(list->first, win::CBN_SELCHANGE)};
  }
  if (key == SYSTEM_MENU_KEY) return SystemMenuCommand(dialog);
  const auto hotKey = dialog.hotKeys.find(key);
  if (hotKey == dialog.hotKeys.end() || !dialog.IsEnabled(hotKey->second)) return std::nullopt;
  return DialogCommand{win::WM_COMMAND, win::MakeCommand(hotKey->second, win::BN_CLICKED)};
}

}  // namespace hlx::platform::linux_host
