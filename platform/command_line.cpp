/*
 * Joins argv with single spaces and no quoting; zero arguments give an empty string.
 */
#include "platform/platform.h"

namespace hlx::platform {

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace hlx::platform
