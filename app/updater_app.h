#pragma once
// The application object: guards against a second copy on the machine, brings the running copy's window
// forward, chooses the automatic or the interactive mode from the command line, and runs that mode's
// dialog. It never talks to the drive.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handles.h"
#include "platform/named_objects.h"

namespace hlx {

// "ヴォルタネCBC1BDS1" with the katakana in code page 932: 18 bytes, passed unchanged to the system.
inline constexpr char INSTANCE_MAPPING_NAME[] = "\x83\x94\x83\x48\x83\x8b\x83\x5e\x83\x6c" "CBC1BDS1";
inline constexpr std::size_t INSTANCE_MAPPING_SIZE = 10;
inline constexpr std::size_t PUBLISHED_WINDOW_OFFSET = 0;
inline constexpr char AUTOMATIC_MODE_SWITCH[] = " /au";

// Exit codes of the starts that do not run the automatic mode. A refused start says 1, so that a
// program that launched " /au" never reads success from a copy that did nothing.
inline constexpr int EXIT_REFUSED_START = 1;
inline constexpr int EXIT_INTERACTIVE_DONE = 0;

class CUpdaterApp;

// How the two modes' dialogs are created and run; the dialogs and the window host provide it.
class AppModes {
 public:
  virtual ~AppModes() = default;
  // Creates the hidden automatic-mode dialog, whose whole initialisation runs inside; returns its window.
  virtual platform::WindowRef CreateAutomaticDialog(CUpdaterApp& app) = 0;
  virtual void HideWindow(platform::WindowRef window) = 0;
  // Runs the interactive dialog modally until it closes. The dialog publishes its own window.
  virtual void RunInteractiveDialog(CUpdaterApp& app) = 0;
  // Runs the message loop until a quit request; returns the request's code.
  virtual int RunMessageLoop() = 0;
};

// True when " /au" begins at any position of the command line (case-sensitive; the program path counts).
bool IsAutomaticModeCommandLine(const std::string& commandLine);

class CUpdaterApp {
 public:
  CUpdaterApp(AppModes& modes, std::string commandLine);
  CUpdaterApp(const CUpdaterApp&) = delete;
  CUpdaterApp& operator=(const CUpdaterApp&) = delete;

  // True when the message loop is to run (automatic mode); false ends the program at once.
  bool InitInstance();
  // Releases the instance mapping and returns the process exit code.
  int ExitInstance();
  // Stores the main window in the instance mapping, so that a later start can bring it forward.
  void PublishMainWindow(platform::WindowRef window);
  // The whole life of the program: InitInstance, the message loop when it is to run, ExitInstance.
  int Run();

  platform::WindowRef MainWindow() const { return mainWindow_; }
  bool HoldsInstanceMapping() const { return m_hInstanceMap != platform::NO_MAPPING; }

 private:
  bool AnotherCopyRuns();
  void BringOtherCopyForward(platform::MappingRef mapping);

  AppModes& modes_;
  std::string commandLine_;
  platform::MappingRef m_hInstanceMap = platform::NO_MAPPING;
  platform::WindowRef mainWindow_ = platform::NO_WINDOW;
  int exitCode_ = EXIT_REFUSED_START;
};

}  // namespace hlx
