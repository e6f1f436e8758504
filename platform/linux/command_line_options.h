#pragma once
// The Linux program's command line: every argument it accepts is one row of a table (its names, the
// value it takes, its line in --help, what it asks for). Anything else is refused before anything starts:
// a mistyped switch must never look like a run that did nothing and succeeded.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::platform::linux_host {

// What the arguments ask of the program.
struct ProgramOptions {
  bool automatic = false;
  bool help = false;
  bool version = false;
  std::string commandLog;  // --log FILE: where every command sent to a drive is logged; empty: no log
};

inline constexpr std::size_t MOST_NAMES_PER_OPTION = 3;

struct OptionRow {
  std::array<std::string_view, MOST_NAMES_PER_OPTION> names;  // unused places are empty
  const char* valueName;  // the value that follows the option as the next argument (--log FILE); null: none
  const char* helpLine;   // what --help says of it
  void (*apply)(ProgramOptions& options, const std::string& value);
};

// Why a command line is refused.
enum class RefusalKind { UnknownArgument, GivenTwice, ValueMissing };

struct Refusal {
  RefusalKind kind;
  std::string argument;  // the argument that is refused, as it was typed
};

struct ParsedArguments {
  ProgramOptions options;
  std::optional<Refusal> refusal;
};

// The options that the program accepts, in the order --help lists them.
const std::vector<OptionRow>& AcceptedOptions();

// Reads argv[1] to argv[argc - 1] against the table; the first argument that it does not accept refuses
// the whole command line.
ParsedArguments ParseArguments(int argc, const char* const* argv);

// The one line that refuses a command line, in the user's language ("Try --help" in English).
std::string RefusalLine(const Refusal& refusal, bool japanese);

// The text of --help, built from the table.
std::string UsageText();

// The exit code of a refused command line, as the shell's own tools use it for a usage error.
inline constexpr int EXIT_USAGE_ERROR = 2;

}  // namespace hlx::platform::linux_host
