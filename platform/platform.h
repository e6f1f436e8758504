#pragma once
// The seams through which the program reaches the system. The program installs the native set at start
// (or the simulated drives, when asked to); tests install doubles. Only code in platform/ talks to the
// operating system itself.

#include <string>

#include "platform/aspi.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/host_words.h"
#include "platform/interruptions.h"
#include "platform/named_objects.h"
#include "platform/passthrough.h"
#include "platform/session.h"
#include "platform/system_facts.h"

namespace hlx::platform {

class WindowHost;

struct Platform {
  Clock* clock = nullptr;
  PassThroughVolumes* volumes = nullptr;
  AspiLayer* aspi = nullptr;
  SystemFacts* facts = nullptr;
  Files* files = nullptr;
  NamedObjects* namedObjects = nullptr;
  Session* session = nullptr;
  WindowHost* host = nullptr;
  // Nothing interrupts the program unless a set of seams says otherwise (the Linux program does).
  Interruptions* interruptions = &NoInterruptions();
  // What the terminal hosts draw around the program's texts; the program puts in its own language's.
  const HostWords* words = &EnglishHostWords();
};

// The seams in use.
Platform& Seams();
void InstallSeams(const Platform& seams);

// The operating system's own implementations (platform/win32 or platform/linux). They live as long as the process.
Platform NativeSeams();
// Windows: the native set without a session (null), for a program that must never restart the machine:
// its session is filled by the simulation, and the system's restart is not linked into it at all.
Platform NativeSeamsWithoutSession();

// The simulation's session as the program runs it: where HLX_LOGIND_BUS names the bus of a session
// manager (Linux), the manager is asked for the run's holds there; the restart stays the simulation's own
// report. `inner` alone everywhere else. Made once; lives as long as the process.
Session& SimulationSession(Session& inner);
// Linux: the session of the program over real drives: the system's session manager (logind, on the bus
// that HLX_LOGIND_BUS names or else the system's) holds off sleep, idle and shutdown for the run and
// restarts the computer; where there is none, one line says so and the restart is left to `inner` (which
// asks the user to restart by hand). Made once; lives as long as the process.
Session& SystemSession(Session& inner);

// The command line as the system hands it to the program, for the automatic-mode switch. Windows keeps
// its own (GetCommandLineA; argc and argv are not used); elsewhere it is JoinArguments of argc and argv.
std::string ProcessCommandLine(int argc, const char* const* argv);
// The program path and its arguments joined by single blanks.
std::string JoinArguments(int argc, const char* const* argv);

// Installs a set of seams for the life of a scope and puts the previous set back afterwards.
class ScopedSeams {
 public:
  explicit ScopedSeams(const Platform& seams) : previous_(Seams()) { InstallSeams(seams); }
  ~ScopedSeams() { InstallSeams(previous_); }
  ScopedSeams(const ScopedSeams&) = delete;
  ScopedSeams& operator=(const ScopedSeams&) = delete;

 private:
  Platform previous_;
};

}  // namespace hlx::platform
