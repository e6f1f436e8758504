/*
 * Decodes UTF-8 one character at a time and counts each character's cells through wcwidth, so
 * measuring, cutting and wrapping all count the same way. WrapToWidth cuts repeatedly with
 * FitToWidth and backs up to the last blank of each cut. DisplayLines splits at line feeds and
 * hands each piece to OneLine.
 */
#include "platform/linux/text_cells.h"

#include <cwchar>

#include "platform/linux/console_form.h"

namespace hlx::platform::linux_host {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The length in bytes of the UTF-8 sequence that starts with `lead`; 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Reads the character at `at` and moves `at` past it; a broken sequence is one replacement character.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = SequenceLength(lead);
  // A lone continuation byte, a sequence running past the end of the text, or a byte of 0xF8 and
  // above advances one byte, and only ASCII passes unchanged.
  if (length == 1 || at + length > text.size()) {
    ++at;
    return lead < 0x80 ? lead : REPLACEMENT;
  }
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. C3
  // A9 gives 0x03, then 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return REPLACEMENT;
    }
    code = (code << 6) | (next & 0x3F);
  }
  at += length;
  return code;
}

int CharacterWidth(char32_t code) {
  const int width = ::wcwidth(static_cast<wchar_t>(code));
  return width < 0 ? 1 : width;
}

}  // namespace

int DisplayWidth(std::string_view text) {
  int cells = 0;
  for (std::size_t at = 0; at < text.size();) cells += CharacterWidth(NextCharacter(text, at));
  return cells;
}

std::vector<int> CharacterWidths(std::string_view text) {
  std::vector<int> widths;
  for (std::size_t at = 0; at < text.size();) widths.push_back(CharacterWidth(NextCharacter(text, at)));
  return widths;
}

std::string FitToWidth(std::string_view text, int cells) {
  int used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    used += CharacterWidth(NextCharacter(text, next));
    // Zero-width marks after the last fitting character still fit. With cells 3, two double-width
    // characters keep only the first.
    if (used > cells) break;
    at = next;
  }
  return std::string(text.substr(0, at));
}

std::vector<std::string> DisplayLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); ; end = text.find('\n', start)) {
    // A text ending in a line feed yields a last empty line, and an empty text yields one empty
    // line.
    lines.push_back(OneLine(std::string(text.substr(start, end == std::string_view::npos ? end : end - start))));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> WrapToWidth(std::string_view line, int cells) {
  std::vector<std::string> lines;
  while (DisplayWidth(line) > cells && cells > 0) {
    std::string head = FitToWidth(line, cells);
    if (head.empty()) break;  // not even one character fits
    const std::size_t blank = head.rfind(' ');
    // A blank at the very start would leave an empty line, so it is not used. "ab cd" at 4 cells
    // cuts "ab c" back to "ab", then "cd".
    if (blank != std::string::npos && blank > 0) head.resize(blank);
    lines.push_back(head);
    line.remove_prefix(head.size());
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  // The rest always becomes the last line, so cells of zero or less give the whole line as one.
  lines.emplace_back(line);
  return lines;
}

}  // namespace hlx::platform::linux_host
