// A GUI program has no console to answer on: every argument goes to the program as it always has.

#include "platform/information_options.h"

namespace hlx::platform {

std::optional<int> AnswerInformationOption(int, const char* const*) { return std::nullopt; }

bool InstallCommandLogOption(int, const char* const*, Platform&) { return true; }

}  // namespace hlx::platform
