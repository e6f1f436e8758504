#pragma once
// Lines of the program's own (not among the numbered texts of the resources) in both of its languages.

#include <string>

namespace hlx::platform {

struct OwnText {
  const char* english;
  const char* japanese;
};

// The text in the language that the installed system facts choose; English where none are installed.
std::string InUserLanguage(const OwnText& text);

}  // namespace hlx::platform
