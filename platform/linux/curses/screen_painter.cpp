#include "platform/linux/curses/screen_painter.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/linux/text_cells.h"
#include "platform/own_text.h"

namespace hlx::platform::linux_host {

namespace {

constexpr int TITLE_INDENT = 2;
constexpr int BOX_PADDING = 2;   // blank cells between a box's frame and its text
constexpr int BOX_EXTRA_ROWS = 6;  // frame, icon word, blank, blank, buttons, frame
constexpr char BUTTON_GAP[] = "  ";

constexpr int WIDE_CHARACTER_CELLS = 2;
constexpr std::size_t LINE_TEXT_SIZE = 160;
constexpr int COMMON_TERMINAL_COLS = 80;

// Block characters for the bar where the locale can write them.
bool UnicodeTerminal() { return MB_CUR_MAX > 1; }

// The cells of this paint that hold the first half of a two-cell character. A window drawn over another
// must not cut such a character in two: half of it cannot be shown, and the terminal would put the whole
// character back over the upper window's frame.
std::vector<std::vector<bool>> wideStarts;

bool OnScreen(int row, int col) { return row >= 0 && row < LINES && col >= 0 && col < COLS; }

void NoteWideCharacters(int row, int col, const std::string& text) {
  for (const int cells : CharacterWidths(text)) {
    if (cells == 0) continue;  // a combining mark belongs to the character before it
    if (OnScreen(row, col)) wideStarts[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = cells == WIDE_CHARACTER_CELLS;
    col += cells;
  }
}

// Writes `text` at a cell, cut where it would cross `right` or the screen's edge.
void Put(int row, int col, const std::string& text, int right, attr_t attributes = A_NORMAL) {
  if (!OnScreen(row, col)) return;
  const int room = std::min(right, COLS - 1) - col + 1;
  if (room <= 0) return;
  const std::string fitted = FitToWidth(text, room);
  NoteWideCharacters(row, col, fitted);
  attron(attributes);
  mvaddstr(row, col, fitted.c_str());
  attroff(attributes);
}

// Clears a cell outside `area` that holds half of a character that the area's edge cuts.
void BlankCutHalf(int row, int start, int blankAt) {
  if (!OnScreen(row, start) || !OnScreen(row, blankAt)) return;
  if (!wideStarts[static_cast<std::size_t>(row)][static_cast<std::size_t>(start)]) return;
  wideStarts[static_cast<std::size_t>(row)][static_cast<std::size_t>(start)] = false;
  mvaddch(row, blankAt, ' ');
}

void Blank(const CellRect& area) {
  for (int row = area.row; row <= area.Bottom(); ++row) {
    BlankCutHalf(row, area.col - 1, area.col - 1);    // a character that ends inside the area
    BlankCutHalf(row, area.Right(), area.Right() + 1);  // a character that starts at its last cell
    Put(row, area.col, std::string(static_cast<std::size_t>(std::max(0, area.cols)), ' '), area.Right());
  }
}

void Frame(const CellRect& area, const std::string& title) {
  if (area.rows < 2 || area.cols < 2) return;
  for (int col = area.col + 1; col < area.Right(); ++col) {
    mvaddch(area.row, col, ACS_HLINE);
    mvaddch(area.Bottom(), col, ACS_HLINE);
  }
  for (int row = area.row + 1; row < area.Bottom(); ++row) {
    mvaddch(row, area.col, ACS_VLINE);
    mvaddch(row, area.Right(), ACS_VLINE);
  }
  mvaddch(area.row, area.col, ACS_ULCORNER);
  mvaddch(area.row, area.Right(), ACS_URCORNER);
  mvaddch(area.Bottom(), area.col, ACS_LLCORNER);
  mvaddch(area.Bottom(), area.Right(), ACS_LRCORNER);
  if (!title.empty()) Put(area.row, area.col + TITLE_INDENT, " " + title + " ", area.Right() - 1);
}

std::string TextOf(const HostedWindow& window, const ControlSketch& control) {
  if (control.id < 0) return control.text;
  const auto found = window.texts.find(control.id);
  return found == window.texts.end() ? std::string() : found->second;
}

char HotKeyOf(const HostedWindow& window, int controlId) {
  for (const auto& [key, id] : window.hotKeys)
    if (id == controlId) return key;
  return '\0';
}

// An enabled button shows its key; a disabled one is set in parentheses.
std::string ButtonLabel(const HostedWindow& window, const ControlSketch& button) {
  const std::string text = DisplayLines(TextOf(window, button)).front();
  if (!window.IsEnabled(button.id)) return "( " + text + " )";
  const char key = HotKeyOf(window, button.id);
  return key == '\0' ? "[ " + text + " ]" : "[ " + std::string(1, key) + ": " + text + " ]";
}

// A closed drop-down list: the chosen entry, and which of how many it is.
void DrawList(const HostedWindow& window, const ControlSketch& list, const CellRect& cells, attr_t attributes) {
  const auto found = window.lists.find(list.id);
  const int count = found == window.lists.end() ? 0 : static_cast<int>(found->second.size());
  const int selected = window.Selection(list.id);
  const std::string entry = selected >= 0 ? DisplayLines(found->second[static_cast<std::size_t>(selected)]).front() : "";
  const std::string position = count == 0 ? "" : " " + std::to_string(selected + 1) + "/" + std::to_string(count) + " ";
  const int entryCells = std::max(0, cells.cols - DisplayWidth(position));
  std::string line = FitToWidth(" " + entry, entryCells);
  line += std::string(static_cast<std::size_t>(std::max(0, entryCells - DisplayWidth(line))), ' ') + position;
  Put(cells.row, cells.col, line, cells.Right(), attributes | A_UNDERLINE);
}

void DrawProgress(const HostedWindow& window, const CellRect& cells) {
  const int filled = window.FilledCells(cells.cols);
  const bool unicode = UnicodeTerminal();
  std::string bar;
  for (int cell = 0; cell < cells.cols; ++cell) bar += cell < filled ? (unicode ? "\u2588" : "#") : (unicode ? "\u2591" : ".");
  Put(cells.row, cells.col, bar, cells.Right());
  if (window.bytesWritten)
    Put(cells.row + 1, cells.col, BytesWrittenLine(window.bytesWritten->first, window.bytesWritten->second), cells.Right());
}

void DrawControl(const HostedWindow& window, const DialogPlacement& placement, const ControlSketch& control, bool focused) {
  const CellRect cells = CellsOf(placement, control);
  const int right = placement.inner.Right();
  const attr_t state = !window.IsEnabled(control.id) ? A_DIM : focused ? A_REVERSE : A_NORMAL;
  switch (control.shape) {
    case ControlShape::Frame: {
      CellRect area = cells;
      area.cols = std::min(area.cols, right - area.col + 1);
      Frame(area, DisplayLines(TextOf(window, control)).front());
      return;
    }
    case ControlShape::Label: {
      const std::vector<std::string> lines = DisplayLines(TextOf(window, control));
      for (std::size_t line = 0; line < lines.size(); ++line)
        Put(cells.row + static_cast<int>(line), cells.col, lines[line], right);
      return;
    }
    case ControlShape::Button: {
      const std::string label = ButtonLabel(window, control);
      const int col = cells.col + std::max(0, (cells.cols - DisplayWidth(label)) / 2);
      Put(cells.row, col, label, right, state);
      return;
    }
    case ControlShape::List:
      DrawList(window, control, cells, state);
      return;
    case ControlShape::ProgressBar:
      DrawProgress(window, cells);
      return;
  }
}

void DrawDialog(const HostedWindow& window, bool active) {
  const DialogPlacement placement = PlaceDialog(window.sketch, LINES, COLS);
  Blank(placement.outer);
  Frame(placement.outer, window.sketch.caption);
  for (const ControlSketch& control : window.sketch.controls)
    DrawControl(window, placement, control, active && control.id == window.focus && control.id >= 0);
  if (!window.systemMenuItems.empty()) {
    const std::string hint = " " + std::string(SYSTEM_MENU_HINT) + ": " + DisplayLines(window.systemMenuItems.front().second).front() + " ";
    Put(placement.outer.Bottom(), placement.outer.col + TITLE_INDENT, hint, placement.outer.Right() - 1);
  }
}

std::string ButtonRow(const BoxView& box) {
  std::string row;
  const std::vector<BoxButton> buttons = ButtonsOf(box.type);
  for (const BoxButton& button : buttons)
    row += (row.empty() ? "" : BUTTON_GAP) + std::string("[ ") + button.key + ": " + button.label + " ]";
  return row;
}

// A box's text lines, wrapped to at most `widest` cells, and the cells that the whole box takes.
struct BoxLayout {
  std::vector<std::string> lines;
  int cols = 0;
  int rows = 0;
};

BoxLayout LayOutBox(const BoxView& box, int widest) {
  BoxLayout layout;
  for (const std::string& line : DisplayLines(box.text))
    for (std::string& part : WrapToWidth(line, widest)) layout.lines.push_back(std::move(part));
  int textCells = std::max({DisplayWidth(IconWordOf(box.type)), DisplayWidth(ButtonRow(box)),
                            DisplayWidth(box.caption) + TITLE_INDENT + 2});
  for (const std::string& line : layout.lines) textCells = std::max(textCells, DisplayWidth(line));
  layout.cols = textCells + 2 * (BOX_PADDING + 1);
  layout.rows = static_cast<int>(layout.lines.size()) + BOX_EXTRA_ROWS;
  return layout;
}

int WidestBoxLine() { return std::max(1, COLS - 2 * (BOX_PADDING + 1)); }

bool BoxFits(const BoxView& box) {
  const BoxLayout layout = LayOutBox(box, WidestBoxLine());
  return layout.cols <= COLS && layout.rows <= LINES;
}

constexpr platform::OwnText ENLARGE_TERMINAL{"enlarge the terminal to at least %d x %d",
                                             "端末を %d x %d 以上に広げてください"};

// The terminal size at which `box` fits: its width unwrapped, but never more than the wider of the
// terminal and a common one (a long path is wrapped rather than asking for hundreds of columns), and
// the height that it takes at that width.
BoxLayout SizeThatFits(const BoxView& box) {
  const BoxLayout natural = LayOutBox(box, std::numeric_limits<int>::max());
  const int cols = std::min(natural.cols, std::max(COLS, COMMON_TERMINAL_COLS));
  return LayOutBox(box, std::max(1, cols - 2 * (BOX_PADDING + 1)));
}

// Instead of boxes that the terminal cannot show whole: the size at which every one of them fits, on
// one line in the middle of the screen.
void AskForLargerTerminal(const std::vector<BoxView>& boxes) {
  int cols = 0;
  int rows = 0;
  for (const BoxView& box : boxes) {
    const BoxLayout fitting = SizeThatFits(box);
    cols = std::max(cols, fitting.cols);
    rows = std::max(rows, fitting.rows);
  }
  const std::string pattern = platform::InUserLanguage(ENLARGE_TERMINAL);
  char line[LINE_TEXT_SIZE];
  std::snprintf(line, sizeof line, pattern.c_str(), cols, rows);
  erase();
  const int col = std::max(0, (COLS - DisplayWidth(line)) / 2);
  Put(LINES / 2, col, line, COLS - 1, A_BOLD);
}

void DrawBox(const BoxView& box, bool active) {
  const BoxLayout layout = LayOutBox(box, WidestBoxLine());
  const std::vector<std::string>& lines = layout.lines;
  const std::string icon = IconWordOf(box.type);
  CellRect area;
  area.cols = std::min(COLS, layout.cols);
  area.rows = std::min(LINES, layout.rows);
  area.col = std::max(0, (COLS - area.cols) / 2);
  area.row = std::max(0, (LINES - area.rows) / 2);
  Blank(area);
  Frame(area, box.caption);
  const int left = area.col + 1 + BOX_PADDING;
  const int right = area.Right() - 1;
  Put(area.row + 1, left, icon, right, A_BOLD);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const int row = area.row + 3 + static_cast<int>(line);
    if (row >= area.Bottom() - 2) break;
    Put(row, left, lines[line], right);
  }
  // The buttons, centred, the focused one reversed.
  const std::vector<BoxButton> buttons = ButtonsOf(box.type);
  int col = area.col + 1 + std::max(0, (area.cols - 2 - DisplayWidth(ButtonRow(box))) / 2);
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    const std::string label = std::string("[ ") + buttons[index].key + ": " + buttons[index].label + " ]";
    Put(area.Bottom() - 1, col, label, right, active && index == box.focus ? A_REVERSE : A_NORMAL);
    col += DisplayWidth(label) + DisplayWidth(BUTTON_GAP);
  }
}

bool HasProgressBar(const HostedWindow& window) {
  return std::any_of(window.sketch.controls.begin(), window.sketch.controls.end(),
                     [](const ControlSketch& control) { return control.shape == ControlShape::ProgressBar; });
}

// Wrapped into the last lines inside the progress window, where the user watches the update; without
// one, on the screen's last line.
void DrawNotice(const ScreenContents& contents) {
  for (auto window = contents.windows.rbegin(); window != contents.windows.rend(); ++window) {
    if (!HasProgressBar(**window)) continue;
    const CellRect inner = PlaceDialog((*window)->sketch, LINES, COLS).inner;
    const std::vector<std::string> lines = WrapToWidth(contents.notice, std::max(1, inner.cols));
    const int top = std::max(inner.row, inner.Bottom() - static_cast<int>(lines.size()) + 1);
    Blank(CellRect{top, inner.col, inner.Bottom() - top + 1, inner.cols});
    for (int row = top; row <= inner.Bottom(); ++row)
      Put(row, inner.col, lines[static_cast<std::size_t>(row - top)], inner.Right(), A_BOLD);
    return;
  }
  Put(LINES - 1, 0, contents.notice, COLS - 1, A_BOLD);
}

}  // namespace

void PaintScreen(const ScreenContents& contents) {
  erase();
  wideStarts.assign(static_cast<std::size_t>(std::max(0, LINES)), std::vector<bool>(static_cast<std::size_t>(std::max(0, COLS)), false));
  if (contents.boxes != nullptr && !BoxesFitScreen(*contents.boxes)) {
    AskForLargerTerminal(*contents.boxes);
    refresh();
    return;
  }
  for (const HostedWindow* window : contents.windows)
    DrawDialog(*window, window == contents.active && (contents.boxes == nullptr || contents.boxes->empty()));
  if (!contents.notice.empty()) DrawNotice(contents);
  if (contents.boxes != nullptr)
    for (std::size_t index = 0; index < contents.boxes->size(); ++index)
      DrawBox((*contents.boxes)[index], index + 1 == contents.boxes->size());
  refresh();
}

bool BoxesFitScreen(const std::vector<BoxView>& boxes) {
  return std::all_of(boxes.begin(), boxes.end(), [](const BoxView& box) { return BoxFits(box); });
}

}  // namespace hlx::platform::linux_host
