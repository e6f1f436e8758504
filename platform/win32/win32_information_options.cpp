// A GUI program has no console to answer on: every argument goes to the program as it always has.

#include "platform/information_options.h"

namespace hlx::platform {

std::optional<int> AnswerInformationOption(int, const char* const*) { return std::nullopt; }

std::optional<std::string> CommandLogOption(int, const char* const*) { return std::nullopt; }

}  // namespace hlx::platform
