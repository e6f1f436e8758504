#include "platform/linux/screen_model.h"

#include <algorithm>
#include <cctype>

#include "platform/platform.h"
#include "platform/win_defs.h"

namespace hlx::platform::linux_host {

namespace {
constexpr unsigned MB_ICONQUESTION = 0x00000020;
}  // namespace

// The labels are the installed words, which live as long as the seams that name them.
std::vector<BoxButton> ButtonsOf(unsigned type) {
  const HostWords& words = *Seams().words;
  switch (type & win::MB_TYPEMASK) {
    case win::MB_YESNO:
      return {{win::IDYES, 'y', words.yes.c_str()}, {win::IDNO, 'n', words.no.c_str()}};
    case win::MB_OKCANCEL:
      return {{win::IDOK, 'o', words.ok.c_str()}, {win::IDCANCEL, 'c', words.cancel.c_str()}};
    default:
      return {{win::IDOK, 'o', words.ok.c_str()}};
  }
}

// A label that begins with its key (English: "Yes", "Cancel") shows the key inside the word, "[y]es";
// any other label follows its key, "[y] はい".
std::string KeyPrompt(const std::vector<BoxButton>& buttons) {
  std::string prompt;
  for (const BoxButton& button : buttons) {
    const std::string label = button.label;
    if (!prompt.empty()) prompt += " / ";
    prompt += std::string("[") + button.key + "]";
    const bool beginsWithKey =
        !label.empty() && std::tolower(static_cast<unsigned char>(label[0])) == static_cast<unsigned char>(button.key);
    if (!beginsWithKey) {
      prompt += " " + label;
      continue;
    }
    for (std::size_t at = 1; at < label.size(); ++at)
      prompt += static_cast<char>(std::tolower(static_cast<unsigned char>(label[at])));
  }
  return prompt + ": ";
}

int SafeAnswerOf(unsigned type) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_YESNO:
      return win::IDNO;
    case win::MB_OKCANCEL:
      return win::IDCANCEL;
    default:
      return win::IDOK;
  }
}

std::string IconWordOf(unsigned type) {
  const HostWords& words = *Seams().words;
  switch (type & win::MB_ICONMASK) {
    case win::MB_ICONHAND:
      return words.error;
    case MB_ICONQUESTION:
      return words.question;
    case win::MB_ICONEXCLAMATION:
      return words.warning;
    case win::MB_ICONINFORMATION:
      return words.information;
    default:
      return {};
  }
}

bool TakesFocus(const ControlSketch& control) {
  return control.id >= 0 && (control.shape == ControlShape::Button || control.shape == ControlShape::List);
}

}  // namespace hlx::platform::linux_host

namespace hlx::platform::linux_host {

namespace {

// Seven horizontal units make two columns: a little wider than the dialog font's average character (four
// units), so that labels written in double-width Japanese characters keep a blank before their neighbours.
constexpr int UNITS_PER_TWO_COLUMNS = 7;
constexpr int UNITS_PER_ROW = 8;
constexpr int FRAME_CELLS = 2;  // one border cell on each side

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

DialogPlacement PlaceDialog(const DialogSketch& sketch, int screenRows, int screenCols) {
  DialogPlacement placement;
  placement.unitsWide = std::max(1, sketch.width);
  placement.unitsHigh = std::max(1, sketch.height);
  CellRect& inner = placement.inner;
  inner.cols = std::clamp(CeilDiv(2 * placement.unitsWide, UNITS_PER_TWO_COLUMNS), 1, std::max(1, screenCols - FRAME_CELLS));
  inner.rows = std::clamp(CeilDiv(placement.unitsHigh, UNITS_PER_ROW), 1, std::max(1, screenRows - FRAME_CELLS));
  CellRect& outer = placement.outer;
  outer.cols = inner.cols + FRAME_CELLS;
  outer.rows = inner.rows + FRAME_CELLS;
  outer.col = std::max(0, (screenCols - outer.cols) / 2);
  outer.row = std::max(0, (screenRows - outer.rows) / 2);
  inner.col = outer.col + 1;
  inner.row = outer.row + 1;
  return placement;
}

CellRect CellsOf(const DialogPlacement& placement, const ControlSketch& control) {
  const CellRect& inner = placement.inner;
  auto column = [&](int x) { return std::clamp(x * inner.cols / placement.unitsWide, 0, inner.cols - 1); };
  auto row = [&](int y) { return std::clamp(y * inner.rows / placement.unitsHigh, 0, inner.rows - 1); };
  CellRect cells;
  cells.col = inner.col + column(control.x);
  cells.row = inner.row + row(control.y);
  cells.cols = std::max(1, std::min(inner.col + column(control.x + control.width), inner.Right()) - cells.col + 1);
  cells.rows = std::max(1, std::min(inner.row + row(control.y + control.height), inner.Bottom()) - cells.row + 1);
  return cells;
}

}  // namespace hlx::platform::linux_host
