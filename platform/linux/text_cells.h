#pragma once
// Texts measured in terminal cells, for hosts that draw on a character grid: a Japanese character takes
// two cells, a combining mark none, so texts are placed and cut by their display width, never by bytes.
// Widths follow the character type of the current locale (wcwidth); texts are UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace hlx::platform::linux_host {

// The cells that `text` takes on the terminal; a character that the locale cannot print counts as one.
int DisplayWidth(std::string_view text);
// The cells of each character of `text` in order, as DisplayWidth counts them.
std::vector<int> CharacterWidths(std::string_view text);
// The longest start of `text` that fits in `cells`, never cutting a character in two.
std::string FitToWidth(std::string_view text, int cells);
// A dialog text as the lines it shows: split at its line breaks (CR LF or LF), access-key ampersands gone.
std::vector<std::string> DisplayLines(std::string_view text);
// One line broken into lines of at most `cells`: at the last blank that fits, else between characters.
std::vector<std::string> WrapToWidth(std::string_view line, int cells);

}  // namespace hlx::platform::linux_host
