// --help and --version of the Linux program: the usage on standard output, exit code 0; an option that
// the program does not know gets the usage on standard error and exit code 1, so that a typing error
// never starts an update.

#include "platform/information_options.h"

#include <cstdio>
#include <string_view>

namespace hlx::platform {

namespace {

// Returned once an information option was answered; the usage text lists 0 for --help and
// --version and 1 for an unknown option.
constexpr int EXIT_ANSWERED = 0;
constexpr int EXIT_UNKNOWN_OPTION = 1;
// Only arguments that begin with this prefix are judged here; others, such as /au, are left to the
// caller.
constexpr std::string_view OPTION_START = "--";

constexpr char VERSION_TEXT[] = "uphlxqv40ze_gui version 1.00\n";

// Printed to standard output for --help, and after the error line on standard error for an unknown
// option.
constexpr char USAGE_TEXT[] =
    "Usage: uphlxqv40ze_gui [/au]\n"
    "       uphlxqv40ze_gui --help | --version\n"
    "\n"
    "Updates the firmware of the VORTANE BD-ROM HLX-QV40 drive with the image files S1007611.103 (main)\n"
    "and S1007610.103 (loader) from the current directory.\n"
    "\n"
    "Without arguments the updater dialog runs: it warns, lists the drives found, shows the drive's\n"
    "firmware version beside the image's and writes the images when asked. On a terminal it fills the\n"
    "screen; elsewhere (a pipe, a file) each message is one line on standard error and takes its safe\n"
    "answer.\n"
    "  /au        automatic mode: update the one drive found, without questions\n"
    "  --help     show this text and exit\n"
    "  --version  show the program's version and exit\n"
    "\n"
    "Exit codes: 0 after a successful update (automatic mode) or when the dialog is closed, or after\n"
    "--help and --version; 1 when the automatic mode did not update, the set-up failed or an option\n"
    "is unknown.\n"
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
    "from sleeping, acting on idleness and (until the firmware is written) shutting down. After a\n"
    "successful update the updater asks logind to restart the computer, which may ask for your\n"
    "authorisation; without logind, restart the computer by hand when the updater says so. Simulated\n"
    "drives never restart anything.\n";

}  // namespace

// The arguments are scanned from argv[1] in order, and the first one that decides wins: "/au
// --help" prints the usage and gives 0, while "--helpp --help" gives 1 because --helpp comes
// first. nullopt means no argument was an information option or an unknown one, so the caller goes
// on to the updater.
std::optional<int> AnswerInformationOption(int argc, const char* const* argv) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help") {
      std::fputs(USAGE_TEXT, stdout);
      return EXIT_ANSWERED;
    }
    if (argument == "--version") {
      std::fputs(VERSION_TEXT, stdout);
      return EXIT_ANSWERED;
    }
    // substr stops at the argument's end, so "-" or an empty argument is not taken as an option,
    // while "--" on its own matches and is refused as unknown.
    if (argument.substr(0, OPTION_START.size()) == OPTION_START) {
      std::fprintf(stderr, "uphlxqv40ze_gui: unknown option %s\n\n%s", argv[index], USAGE_TEXT);
      return EXIT_UNKNOWN_OPTION;
    }
  }
  return std::nullopt;
}

}  // namespace hlx::platform
