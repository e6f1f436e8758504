// The Linux program's command line, read against one table of accepted options. A request for
// information (--help, --version) is answered on standard output with exit code 0; a refused command line
// gets one line on standard error and exit code 2; either way nothing is set up and no drive is touched.

#include "platform/linux/command_line_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/command_log.h"
#include "platform/information_options.h"
#include "platform/linux/standard_error.h"
#include "platform/linux/locale_system_facts.h"
#include "platform/platform.h"

namespace hlx::platform::linux_host {

namespace {

// The exit code after --help or --version has been answered.
constexpr int EXIT_ANSWERED = 0;
constexpr char PROGRAM_NAME[] = "uphlxqv40ze_gui";
// What the application object looks for on the command line to run the automatic mode.
constexpr char AUTOMATIC_SWITCH[] = " /au";
constexpr char VERSION_TEXT[] = "uphlxqv40ze_gui version 1.00\n";
// Help lines start at this column. "  -h, --help, /?" is 16 characters and is padded to 20; a name
// list of 20 or more still gets one blank.
constexpr std::size_t HELP_NAME_COLUMN = 20;

// The fixed text before the option rows; UsageText appends one row per table entry and then
// USAGE_TAIL.
const char* const USAGE_HEAD =
    "Usage: uphlxqv40ze_gui [/au] [--log FILE]\n"
    "       uphlxqv40ze_gui -h | --help | /? | --version\n"
    "\n"
    "Updates the firmware of the VORTANE BD-ROM HLX-QV40 drive with the image files S1007611.103 (main)\n"
    "and S1007610.103 (loader) from the current directory. Do not power off or suspend the computer while\n"
    "it runs.\n"
    "\n"
    "Without options the interactive mode runs: it warns, lists the drives found, shows the drive's\n"
    "firmware version beside the image's and writes the images when asked. On a terminal it fills the\n"
    "screen; elsewhere (a pipe, a file) each message is one line on standard error and takes its safe\n"
    "answer, so nothing is ever written without a person at the terminal.\n"
    "\n"
    "Options:\n";

// What each mode does at its end. The README says the same in the same words (a test compares them).
const char* const USAGE_TAIL =
    "\n"
    "At the end of each mode:\n"
    "  interactive: after a successful update it shows \"Firmware update completes. restart PC.\" (text\n"
    "    109), then asks systemd-logind to restart the computer, which may ask for your authorisation;\n"
    "    without logind it says so, and you restart the computer by hand.\n"
    "  /au: it never restarts the computer; it ends with exit code 0 after a successful update and 1\n"
    "    otherwise. Restart the computer yourself to run the new firmware.\n"
    "Either way one line on standard error sums the run up: the drive, the old and the new version, and\n"
    "the outcome.\n"
    "\n"
    "Exit codes: 0 after a successful update (/au), when the dialog is closed (interactive) and after\n"
    "--help and --version; 1 when /au did not update or the set-up failed; 2 when the command line is\n"
    "refused (nothing is started then). A signal that ends the program ends it by that signal (a shell\n"
    "shows 128 + its number), after the update where one was being written.\n"
    "\n"
    "Environment:\n"
    "  HLX_DEVICE_<letter>  the device node for a drive letter (HLX_DEVICE_E=/dev/sg3); without it\n"
    "                       the letters C, D, E, ... stand for /dev/sr0, /dev/sr1, /dev/sr2, ...\n"
    "  HLX_SIM_DRIVES       a drive file (JSON): talk to simulated drives instead of devices\n"
    "  HLX_LOGIND_BUS       the D-Bus address of the systemd-logind to ask; without it, the system bus\n"
    "                       (with simulated drives: no logind unless this names one)\n"
    "\n"
    "Finding and checking a drive works for any user who may open its node; writing firmware needs\n"
    "root or the capability CAP_SYS_RAWIO. While the updater runs, systemd-logind keeps the computer\n"
    "from sleeping, acting on idleness and (until the firmware is written) shutting down. Simulated\n"
    "drives never restart anything.\n";

// Each apply function sets one field of ProgramOptions. Only SetCommandLog uses the value; the
// others get an empty string.
void SetAutomatic(ProgramOptions& options, const std::string&) { options.automatic = true; }
void SetHelp(ProgramOptions& options, const std::string&) { options.help = true; }
void SetVersion(ProgramOptions& options, const std::string&) { options.version = true; }
void SetCommandLog(ProgramOptions& options, const std::string& file) { options.commandLog = file; }

// One row per option; a new option is a new row (and, where it asks for something new, a field of
// ProgramOptions).
const std::vector<OptionRow> OPTION_TABLE = {
    {{"/au", "/AU"}, nullptr, "automatic mode: update the one drive found, without questions", SetAutomatic},
    {{"-h", "--help", "/?"}, nullptr, "show this text and exit", SetHelp},
    {{"--version"}, nullptr, "show the program's version and exit", SetVersion},
    {{"--log"}, "FILE", "append every command sent to a drive to FILE, with its answer (for support)", SetCommandLog},
};

// Exact, case-sensitive match against each name of each row. Empty places are skipped, so an empty
// argument matches nothing and is refused as unknown.
const OptionRow* FindOption(std::string_view argument) {
  for (const OptionRow& row : OPTION_TABLE)
    for (const std::string_view name : row.names)
      if (!name.empty() && name == argument) return &row;
  return nullptr;
}

// Joins the non-empty names with ", " and appends the value name after a blank, giving "--log
// FILE".
std::string NamesOf(const OptionRow& row) {
  std::string names;
  for (const std::string_view name : row.names) {
    if (name.empty()) continue;
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  if (row.valueName != nullptr) names += std::string(" ") + row.valueName;
  return names;
}

// Passes the three locale variables, each possibly null, to ChooseFromLocale and checks whether
// the language it picks is Japanese.
bool JapaneseLocale() {
  return ChooseFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")).language ==
         LANG_ID_JAPANESE;
}

}  // namespace

// The same table that ParseArguments reads and UsageText lists, so the accepted options and the
// help text cannot differ.
const std::vector<OptionRow>& AcceptedOptions() { return OPTION_TABLE; }

// argv[0] is skipped. Parsing stops at the first refusal; options applied before it stay set in
// the result, next to the refusal.
ParsedArguments ParseArguments(int argc, const char* const* argv) {
  ParsedArguments parsed;
  // Rows are tracked rather than spellings, so two names of one option count as a repeat. "-h
  // --help" is refused as given twice, naming "--help".
  std::set<const OptionRow*> seen;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    const OptionRow* row = FindOption(argument);
    if (row == nullptr) {
      parsed.refusal = Refusal{RefusalKind::UnknownArgument, argument};
      return parsed;
    }
    // insert reports false when this row was already seen.
    if (!seen.insert(row).second) {
      parsed.refusal = Refusal{RefusalKind::GivenTwice, argument};
      return parsed;
    }
    std::string value;
    if (row->valueName != nullptr) {
      // A value-taking option as the last argument has nothing to take: "--log" alone is refused
      // as missing FILE.
      if (index + 1 >= argc) {
        parsed.refusal = Refusal{RefusalKind::ValueMissing, argument};
        return parsed;
      }
      // The next argument is taken as the value whatever it looks like, so "--log --help" logs to
      // a file named "--help". Advancing index keeps the value from being read as an option.
      value = argv[++index];
    }
    // value stays empty for an option without valueName.
    row->apply(parsed.options, value);
  }
  return parsed;
}

// For an unknown "-x" the English line is: uphlxqv40ze_gui: unknown argument "-x". Try --help
std::string RefusalLine(const Refusal& refusal, bool japanese) {
  const std::string quoted = "\"" + refusal.argument + "\"";
  std::string line = std::string(PROGRAM_NAME) + ": ";
  switch (refusal.kind) {
    case RefusalKind::UnknownArgument:
      line += japanese ? quoted + " はこのプログラムの引数ではありません。" : "unknown argument " + quoted + ".";
      break;
    case RefusalKind::GivenTwice:
      line += japanese ? quoted + " が二度指定されています。" : quoted + " is given twice.";
      break;
    // Looks the row up again by the refused argument to name its value, e.g. "--log" needs FILE
    // after it. The name is empty if the row is not found.
    case RefusalKind::ValueMissing: {
      const OptionRow* row = FindOption(refusal.argument);
      const std::string valueName = row != nullptr && row->valueName != nullptr ? row->valueName : "";
      line += japanese ? quoted + " の後に " + valueName + " が必要です。" : quoted + " needs " + valueName + " after it.";
      break;
    }
  }
  // Every refusal line ends with the hint. The Japanese one also keeps the English words in
  // parentheses.
  return line + (japanese ? "使い方は --help で表示されます (Try --help)" : " Try --help");
}

std::string UsageText() {
  std::string text = USAGE_HEAD;
  for (const OptionRow& row : OPTION_TABLE) {
    std::string names = "  " + NamesOf(row);
    // Pads the names to HELP_NAME_COLUMN, or adds a single blank when they already reach it, so
    // each help line starts after a gap.
    names.resize(std::max(HELP_NAME_COLUMN, names.size() + 1), ' ');
    text += names + row.helpLine + "\n";
  }
  return text + USAGE_TAIL;
}

}  // namespace hlx::platform::linux_host

namespace hlx::platform {

// A refusal is checked first, so "--help --bogus" exits with 2 and prints no usage. Help comes
// before version, so with both only the usage is printed. No value means the program is to run.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv) {
  const linux_host::ParsedArguments parsed = linux_host::ParseArguments(argc, argv);
  if (parsed.refusal) {
    const std::string line = linux_host::RefusalLine(*parsed.refusal, linux_host::JapaneseLocale()) + "\n";
    std::fputs(line.c_str(), stderr);
    return linux_host::EXIT_USAGE_ERROR;
  }
  if (parsed.options.help) {
    std::fputs(linux_host::UsageText().c_str(), stdout);
    return linux_host::EXIT_ANSWERED;
  }
  if (parsed.options.version) {
    std::fputs(linux_host::VERSION_TEXT, stdout);
    return linux_host::EXIT_ANSWERED;
  }
  return std::nullopt;
}

// Parses the arguments again. An empty commandLog means --log was not given: nothing is installed
// and the result is true.
bool InstallCommandLogOption(int argc, const char* const* argv, Platform& seams) {
  const std::string file = linux_host::ParseArguments(argc, argv).options.commandLog;
  if (file.empty()) return true;
  std::string failure;
  // Static, so the log outlives this call; seams.volumes is left pointing into it for the rest of
  // the process.
  static std::unique_ptr<CommandLog> log;  // lives as long as the process, like the seams it wraps
  // The log is laid over the current seams.volumes, which it forwards to. On failure Open fills
  // failure with the reason, which is printed after the file name.
  log = CommandLog::Open(file, *seams.volumes, failure);
  if (!log) {
    ReportOnStandardError("--log " + file + ": the command log cannot be opened: " + failure);
    return false;
  }
  // From here on every volume call made through the seams passes through the log.
  seams.volumes = log.get();
  return true;
}

// The mode comes from the table, never from the program's path: the application object is handed the
// automatic-mode switch alone when /au was given.
std::string ProcessCommandLine(int argc, const char* const* argv) {
  // Only the automatic flag matters here. The switch carries the leading blank that the
  // application object searches for, and the result is empty without /au.
  return linux_host::ParseArguments(argc, argv).options.automatic ? linux_host::AUTOMATIC_SWITCH : "";
}

}  // namespace hlx::platform
