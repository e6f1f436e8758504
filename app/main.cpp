// The program: the application object over the native seams, or over simulated drives where the build
// has them and HLX_SIM_DRIVES names a drive file.

#include <cstdlib>

#include "app/dialog_modes.h"
#include "app/simulated_drives.h"
#include "app/updater_app.h"
#include "platform/information_options.h"
#include "platform/platform.h"
#include "platform/program_interruptions.h"
#include "resources/host_words.h"
#include "resources/texts.h"

namespace {

constexpr int EXIT_SETUP_FAILED = 1;
// A run whose outcome cannot be looked at (the received images were not written) has not succeeded.
constexpr int EXIT_RECEIVED_NOT_WRITTEN = 1;

}  // namespace

int main(int argc, char** argv) {
  // A request for information (--help, --version) is answered before anything is set up.
  if (const auto answered = hlx::platform::AnswerInformationOption(argc, argv)) return *answered;
  // First of all, before any other thread exists: requests from outside to end the program.
  hlx::platform::ProgramInterruptions interruptions;
  hlx::SimulatedDrives simulation;
  hlx::platform::Platform seams;
  if (!simulation.MakeSeams(seams)) return EXIT_SETUP_FAILED;
  // The command log sits on whichever drives the run talks to, real or simulated.
  if (!hlx::platform::InstallCommandLogOption(argc, argv, seams)) return EXIT_SETUP_FAILED;
  seams.interruptions = &interruptions;
  // The terminal hosts draw their own words (box buttons, icon words, the bytes line) in the user's language.
  const hlx::platform::HostWords words = hlx::LoadHostWords(hlx::ResourceLanguageSet(seams.facts->ResourceLanguage()));
  seams.words = &words;
  hlx::platform::InstallSeams(seams);
  interruptions.Watch();

  int exitCode = EXIT_SETUP_FAILED;
  {
    hlx::DialogModes modes;
    hlx::CUpdaterApp app(modes, hlx::platform::ProcessCommandLine(argc, argv));
    exitCode = app.Run();
    modes.ReportSummary(interruptions.EndRequested());
  }
  if (!simulation.WriteReceivedImages() && exitCode == EXIT_SUCCESS) exitCode = EXIT_RECEIVED_NOT_WRITTEN;
  return interruptions.Finish(exitCode);
}
