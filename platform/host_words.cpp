/*
 * Shares one English word set and fills %1 to %9 placeholders, copying the pattern one character
 * at a time.
 */
#include "platform/host_words.h"

#include <vector>

namespace hlx::platform {

const HostWords& EnglishHostWords() {
  static const HostWords words;
  return words;
}

std::string FillPlaceholders(const std::string& pattern, std::initializer_list<std::string> arguments) {
  const std::vector<std::string> values(arguments);
  std::string filled;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const bool placeholder = pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' &&
                             pattern[at + 1] <= '9';
    if (!placeholder) {
      filled += pattern[at];
      continue;
    }
    // Only one digit is read: "%12" is argument 1 followed by "2". A number beyond the arguments
    // given drops the placeholder, so "%3" with two arguments becomes nothing.
    const auto index = static_cast<std::size_t>(pattern[at + 1] - '1');
    if (index < values.size()) filled += values[index];
    ++at;
  }
  return filled;
}

}  // namespace hlx::platform
