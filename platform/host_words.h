#pragma once
// The words that a host without a window system draws around the program's own texts: the word for a
// message box's icon, the labels of its buttons and the line that counts the bytes written. Windows
// draws its own (in the system's language); the terminal hosts take them from the program, which fills
// them from its texts in the user's language. English until the program says otherwise.

#include <initializer_list>
#include <string>

namespace hlx::platform {

struct HostWords {
  std::string error = "Error";
  std::string question = "Question";
  std::string warning = "Warning";
  std::string information = "Information";
  std::string ok = "OK";
  std::string cancel = "Cancel";
  std::string yes = "Yes";
  std::string no = "No";
  // %1 the bytes written, %2 the bytes in all, %3 the percentage.
  std::string bytesWritten = "written %1 of %2 bytes (%3%)";
};

// The English words, which every set of seams starts with.
const HostWords& EnglishHostWords();

// `pattern` with each %1 to %9 replaced by the argument of that number; a % followed by anything else
// stays as it is.
std::string FillPlaceholders(const std::string& pattern, std::initializer_list<std::string> arguments);

}  // namespace hlx::platform
