#pragma once
// The words that the terminal hosts draw around the program's texts (platform/host_words.h), from the
// program's texts in one language.

#include <cstdint>

#include "platform/host_words.h"

namespace hlx {

// The words in `language` (LANG_ID_JAPANESE; anything else finds English).
platform::HostWords LoadHostWords(std::uint16_t language);

}  // namespace hlx
