#pragma once
// What the full-screen terminal host keeps of its windows and message boxes, and draws from: a dialog's
// state with its focus and progress bar, and a box with its buttons and the one that has the focus.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog_state.h"
#include "platform/linux/terminal_window_store.h"
#include "platform/window_host.h"

namespace hlx::platform::linux_host {

inline constexpr int NO_FOCUS = -1;

struct HostedWindow : TerminalWindow {
  int focus = NO_FOCUS;  // the control id that has the keyboard focus
};

struct BoxButton {
  int id;             // the answer it gives
  char key;           // the terminal key that presses it
  const char* label;
};

struct BoxView {
  std::string text;
  std::string caption;
  unsigned type = 0;
  std::size_t focus = 0;  // index into the box's buttons
  std::optional<int> answer;
};

// The buttons of a box of `type`, left to right, labelled in the installed words.
std::vector<BoxButton> ButtonsOf(unsigned type);
// The line that asks for one of `buttons` by its key: "[y]es / [n]o: ", "[y] はい / [n] いいえ: ".
std::string KeyPrompt(const std::vector<BoxButton>& buttons);
// The answer that nobody can regret: No, Cancel or OK; the button that has the focus when the box opens.
int SafeAnswerOf(unsigned type);
// The word that stands for the box's icon, in the installed words; empty for a box without one.
std::string IconWordOf(unsigned type);

// Controls that take the focus: buttons and lists.
bool TakesFocus(const ControlSketch& control);

// A rectangle of terminal cells.
struct CellRect {
  int row = 0;
  int col = 0;
  int rows = 0;
  int cols = 0;
  int Bottom() const { return row + rows - 1; }
  int Right() const { return col + cols - 1; }
};

// Where a dialog goes on a screen of `screenRows` by `screenCols`: centred, in a frame whose top line
// holds the caption, with dialog units turned into cells (3.5 horizontal and 8 vertical units to a cell).
// A screen too small squeezes the dialog.
struct DialogPlacement {
  CellRect outer;
  CellRect inner;
  int unitsWide = 1;
  int unitsHigh = 1;
};
DialogPlacement PlaceDialog(const DialogSketch& sketch, int screenRows, int screenCols);
// The cells of a control of a placed dialog: at least one row and one column, inside the frame.
CellRect CellsOf(const DialogPlacement& placement, const ControlSketch& control);

}  // namespace hlx::platform::linux_host
