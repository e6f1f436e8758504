/*
 * Turns a dialog's state into lines of text. Controls are grouped into rows by their vertical
 * position and each row is ordered left to right. Each control is drawn by its shape: lists and
 * frame titles on lines of their own above the row's labels and buttons, progress bars not at all.
 * RenderForm frames the rows with the caption and adds one keyed line per system-menu item; every
 * text goes through OneLine first.
 */
#include "platform/linux/console_form.h"

#include <algorithm>
#include <vector>

namespace hlx::platform::linux_host {

namespace {

// Controls whose tops lie closer than this (in dialog units) share a line.
constexpr int SAME_ROW_DISTANCE = 4;
constexpr char COLUMN_GAP[] = "  ";
constexpr char INDENT[] = "  ";

// A control with an id of zero or more shows the text the dialog holds for that id, or nothing
// when it holds none. A negative id shows the sketch's fixed text.
const std::string* TextOf(const DialogState& dialog, const ControlSketch& control) {
  if (control.id >= 0) {
    const auto found = dialog.texts.find(control.id);
    return found == dialog.texts.end() ? nullptr : &found->second;
  }
  return &control.text;
}

// The first key mapped to the control, or '\0' when no key presses it.
char HotKeyOf(const DialogState& dialog, int controlId) {
  for (const auto& [key, id] : dialog.hotKeys)
    if (id == controlId) return key;
  return '\0';
}

// A disabled button prints in parentheses and cannot be pressed. An enabled one prints in
// brackets, prefixed by its key when it has one, e.g. "[o] OK".
std::string ButtonText(const DialogState& dialog, const ControlSketch& button, const std::string& text) {
  if (!dialog.IsEnabled(button.id)) return "(" + text + ")";
  const char key = HotKeyOf(dialog, button.id);
  return key == '\0' ? "[" + text + "]" : "[" + std::string(1, key) + "] " + text;
}

std::string ListLines(const DialogState& dialog, const ControlSketch& list) {
  const auto found = dialog.lists.find(list.id);
  if (found == dialog.lists.end() || found->second.empty()) return std::string(INDENT) + "(empty)\n";
  std::string lines;
  const int selected = dialog.Selection(list.id);
  const bool enabled = dialog.IsEnabled(list.id);
  for (std::size_t index = 0; index < found->second.size(); ++index) {
    // Only the first nine entries of an enabled list get the keys 1 to 9; index 2 prints "3)". The
    // selected entry is starred.
    const bool keyed = enabled && index <= static_cast<std::size_t>(LAST_LIST_KEY - FIRST_LIST_KEY);
    const std::string key = keyed ? std::string(1, static_cast<char>(FIRST_LIST_KEY + index)) + ")" : "  ";
    lines += std::string(INDENT) + (static_cast<int>(index) == selected ? "* " : "  ") + key + " " +
             OneLine(found->second[index]) + "\n";
  }
  return lines;
}

std::vector<std::vector<const ControlSketch*>> Rows(const DialogSketch& sketch) {
  std::vector<const ControlSketch*> controls;
  for (const ControlSketch& control : sketch.controls) controls.push_back(&control);
  // A stable sort keeps the sketch's order for controls at the same height.
  std::stable_sort(controls.begin(), controls.end(), [](auto* a, auto* b) { return a->y < b->y; });
  std::vector<std::vector<const ControlSketch*>> rows;
  for (const ControlSketch* control : controls) {
    // Distance is measured from the row's first control, not the previous one: tops at 0, 3 and 6
    // give rows {0, 3} and {6}, since 6 - 0 is at least 4.
    if (rows.empty() || control->y - rows.back().front()->y >= SAME_ROW_DISTANCE) rows.emplace_back();
    rows.back().push_back(control);
  }
  for (auto& row : rows) std::stable_sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->x < b->x; });
  return rows;
}

std::string RenderRow(const DialogState& dialog, const std::vector<const ControlSketch*>& row) {
  std::string line;
  std::string below;  // lists and frames take lines of their own
  for (const ControlSketch* control : row) {
    const std::string* text = TextOf(dialog, *control);
    switch (control->shape) {
      case ControlShape::List:
        below += ListLines(dialog, *control);
        continue;
      case ControlShape::Frame:
        // The frame title goes in front of everything gathered below so far, so it heads this
        // row's lists.
        if (text && !text->empty()) below = "-- " + OneLine(*text) + " --\n" + below;
        continue;
      case ControlShape::ProgressBar:
        continue;
      case ControlShape::Button:
        if (text) line += (line.empty() ? "" : COLUMN_GAP) + ButtonText(dialog, *control, OneLine(*text));
        continue;
      case ControlShape::Label:
        if (text && !text->empty()) line += (line.empty() ? "" : COLUMN_GAP) + OneLine(*text);
        continue;
    }
  }
  // Lists and frame titles print before the row's labels and buttons; a row with no label or
  // button text adds no line of its own.
  return below + (line.empty() ? "" : INDENT + line + "\n");
}

}  // namespace

std::string OneLine(const std::string& text) {
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Carriage returns are dropped and line feeds become blanks. An ampersand is dropped when a
    // character other than '&' follows it, so "&Yes" prints "Yes" and "A&&B" prints "A&B"; an
    // ampersand at the very end stays.
    if (c == '\r') continue;
    if (c == '\n') line += ' ';
    else if (c == '&' && at + 1 < text.size() && text[at + 1] != '&') continue;
    else line += c;
  }
  return line;
}

std::string RenderForm(const DialogState& dialog) {
  std::string form = "== " + dialog.sketch.caption + " ==\n";
  for (const auto& row : Rows(dialog.sketch)) form += RenderRow(dialog, row);
  // Every system-menu item is printed with the same key, SYSTEM_MENU_KEY.
  for (const auto& [command, text] : dialog.systemMenuItems)
    form += std::string(INDENT) + "[" + std::string(1, SYSTEM_MENU_KEY) + "] " + OneLine(text) + "\n";
  return form;
}

}  // namespace hlx::platform::linux_host
