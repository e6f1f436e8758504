#include "platform/linux/standard_error.h"

#include <unistd.h>

namespace hlx::platform {

void ReportOnStandardError(const std::string& line) {
  // One write for the whole line, so that it never mixes with a line that another thread writes.
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace hlx::platform
