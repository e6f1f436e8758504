#pragma once
// The keys that both terminal hosts give a dialog, as the command each one sends where the dialog's
// state allows it: Enter is the dialog's OK, a digit 1-9 chooses that entry of the first enabled list
// long enough, v chooses the system menu's extra item, a button's letter presses it while it is enabled.

#include <cstdint>
#include <optional>

#include "platform/dialog_state.h"
#include "platform/linux/console_form.h"

namespace hlx::platform::linux_host {

// The key that stands for Enter; SYSTEM_MENU_KEY and the list keys are those of the printed form.
inline constexpr char ENTER_KEY = '\n';

struct DialogCommand {
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
};

// The command for `key` (lower case); nothing where the dialog does not allow it. A digit selects the
// entry in `dialog` on the way, as choosing it in the list does.
std::optional<DialogCommand> CommandForKey(DialogState& dialog, char key);
// The system menu's extra item, where the dialog has one.
std::optional<DialogCommand> SystemMenuCommand(const DialogState& dialog);

}  // namespace hlx::platform::linux_host
