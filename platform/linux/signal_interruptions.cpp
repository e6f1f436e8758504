// Requests from outside to end the Linux program: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
//
// The four signals are blocked in main() before any other thread exists, so every thread inherits the
// block, and one thread of their own takes them from a signalfd. No signal handler ever runs, so nothing
// is interrupted halfway: a request is a plain event on that thread.
//  - Outside the uninterruptible stretch (before the first firmware write, after the poll) the program
//    says that it ends and ends cleanly: the window host gets the quit request, so the modes tear down as
//    at any other end (the volume given up, the screen saver and the session state restored). After that teardown the signal
//    is raised again with its default action, so that the parent learns that the program ended by it
//    (a shell then shows 128 + the signal's number, and a script that was interrupted stops).
//    The teardown waits for the drive job that runs, and a read-only command may not answer for minutes
//    (an identity read of a hung drive): when it has not ended FORCED_END_GRACE after the request, the
//    signal thread gives the terminal back and ends the process by the signal all the same. Nothing is
//    written then (no stretch opens once the program is ending), the kernel finishes or aborts the command
//    in flight, and drops the locks, the session manager's holds and the drive's node with the process.
//  - Inside it the request waits: the terminal is told once that the update cannot be interrupted now,
//    and the first request is acted on when the stretch ends, whatever the update's outcome.
// From the first request on, the program is ending: no stretch opens any more, so no firmware write starts.
//
// A standard error that nobody reads any more (a log reader that went away) must not end the program
// either: SIGPIPE is ignored, so a write to it fails and that line is lost. Standard input, output and
// error that were closed when the program started are opened on /dev/null, so that no descriptor the
// program opens later (a lock file, a drive's node) is taken for one of them and written to.
//
// Windows: the program is built for the GUI subsystem and has no console, so Ctrl-C, Ctrl-Break and
// console close events never reach it; there, ProgramInterruptions does nothing (win32_interruptions.cpp).

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/standard_error.h"
#include "platform/own_text.h"
#include "platform/linux/terminal_release.h"
#include "platform/platform.h"
#include "platform/program_interruptions.h"
#include "platform/window_host.h"

namespace hlx::platform {

inline constexpr OwnText UNINTERRUPTIBLE_NOTICE{
    "The firmware update cannot be interrupted now; the program ends when the update is over.",
    "ファームウェアのアップデート中は中断できません。アップデートが終わるとプログラムは終了します。"};
// Said when a request ends the program; its teardown may still wait briefly for a drive command in flight.
inline constexpr OwnText ENDING_ON_REQUEST{
    "The firmware updater ends on request; nothing more is written to the drive.",
    "要求によりファームウェア アップデータを終了します。ドライブにはこれ以上書き込みません。"};

namespace {

constexpr std::array ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The exit code of a quit request that a signal asked for, as a shell reports a process ended by it.
constexpr int EXIT_BY_SIGNAL_BASE = 128;
constexpr int STANDARD_STREAMS = 3;
constexpr const char* NULL_DEVICE = "/dev/null";
constexpr int RECEIVER_SLOTS = 3;  // the signals, the stop request and the wake-up
constexpr std::uint64_t STOP = 1;
constexpr std::uint64_t WAKE = 1;
constexpr int NO_TIMEOUT = -1;
// How long an ending request leaves the teardown before the process ends without the rest of it: well
// inside the two seconds in which a request must end the program.
constexpr auto FORCED_END_GRACE = std::chrono::milliseconds(1000);

using SteadyTime = std::chrono::steady_clock::time_point;

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : ENDING_SIGNALS) sigaddset(&set, signal);
  return set;
}

void OpenClosedStandardStreams() {
  for (int stream = 0; stream < STANDARD_STREAMS; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    ::open(NULL_DEVICE, O_RDWR);
  }
}

void IgnoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void EndOnRequest(int signal) {
  ReportOnStandardError(std::string("\n") + InUserLanguage(ENDING_ON_REQUEST));
  if (WindowHost* host = Seams().host) host->PostQuit(EXIT_BY_SIGNAL_BASE + signal);
}

// Where the user looks at once: the window host shows it (the full screen in its progress window); on a
// line of its own without one.
void TellThatTheUpdateGoesOn() {
  const std::string notice = InUserLanguage(UNINTERRUPTIBLE_NOTICE);
  if (WindowHost* host = Seams().host) return host->ShowNotice(notice);
  ReportOnStandardError(std::string("\n") + notice);
}

[[noreturn]] void EndBySignal(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Only a signal whose default action is not to end the process comes back here; none of ours.
  ::_exit(EXIT_BY_SIGNAL_BASE + signal);
}

}  // namespace

struct ProgramInterruptions::Receiver {
  int signals = -1;  // signalfd of the ending signals
  int stop = -1;     // eventfd that ends the receiving thread
  int wake = -1;     // eventfd: the end of the stretch has turned a waiting request into the ending one
  std::thread thread;

  std::mutex mutex;
  bool uninterruptible = false;
  bool told = false;  // the notice has been shown
  int waiting = 0;    // a signal that came inside the stretch
  int ending = 0;     // the signal that ends the program
  std::optional<SteadyTime> endBy;  // when the process ends, teardown or not

  void Receive() {
    for (;;) {
      std::array<pollfd, RECEIVER_SLOTS> slots{{{signals, POLLIN, 0}, {stop, POLLIN, 0}, {wake, POLLIN, 0}}};
      if (::poll(slots.data(), slots.size(), MillisecondsToForcedEnd()) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (slots[1].revents != 0) return;
      if (slots[2].revents != 0) {
        std::uint64_t woken = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake, &woken, sizeof woken);
      }
      signalfd_siginfo info{};
      if (slots[0].revents != 0 && ::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        OnSignal(static_cast<int>(info.ssi_signo));
      }
      if (const int signal = ForcedEndDue()) ForceEnd(signal);
    }
  }

  // Called under the lock when `signal` becomes the one that ends the program.
  void EndWith(int signal) {
    ending = signal;
    endBy = std::chrono::steady_clock::now() + FORCED_END_GRACE;
  }

  int MillisecondsToForcedEnd() {
    std::lock_guard lock(mutex);
    if (!endBy) return NO_TIMEOUT;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*endBy - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }

  // The signal that ends the program once its teardown has had its time; 0 before, and never inside the
  // stretch (none opens once the program is ending; this is the guard of that rule).
  int ForcedEndDue() {
    std::lock_guard lock(mutex);
    if (!endBy || uninterruptible || std::chrono::steady_clock::now() < *endBy) return 0;
    return ending;
  }

  [[noreturn]] static void ForceEnd(int signal) {
    linux_host::TerminalRelease::GiveBackForForcedEnd();
    EndBySignal(signal);
  }

  void OnSignal(int signal) {
    bool endNow = false;
    bool tell = false;  // the notice of the stretch
    {
      std::lock_guard lock(mutex);
      if (ending != 0) return;
      if (uninterruptible) {
        if (waiting == 0) waiting = signal;
        tell = !told;
        told = true;
      } else {
        EndWith(signal);
        endNow = true;
      }
    }
    if (tell) TellThatTheUpdateGoesOn();
    if (endNow) EndOnRequest(signal);
  }

  void StopReceiving() {
    if (!thread.joinable()) return;
    const std::uint64_t stopRequest = STOP;
    [[maybe_unused]] const ssize_t written = ::write(stop, &stopRequest, sizeof stopRequest);
    thread.join();
  }

  // A signal that came after the receiving thread stopped still ends the program as it asked.
  void TakeLateSignal() {
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
    std::lock_guard lock(mutex);
    if (ending == 0) ending = static_cast<int>(info.ssi_signo);
  }
};

ProgramInterruptions::ProgramInterruptions() : receiver_(std::make_unique<Receiver>()) {
  OpenClosedStandardStreams();
  IgnoreBrokenPipes();
  const sigset_t set = EndingSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  receiver_->signals = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  receiver_->stop = ::eventfd(0, EFD_CLOEXEC);
  receiver_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ProgramInterruptions::~ProgramInterruptions() {
  receiver_->StopReceiving();
  if (receiver_->signals >= 0) ::close(receiver_->signals);
  if (receiver_->stop >= 0) ::close(receiver_->stop);
  if (receiver_->wake >= 0) ::close(receiver_->wake);
}

void ProgramInterruptions::Watch() {
  if (receiver_->signals < 0 || receiver_->stop < 0 || receiver_->wake < 0 || receiver_->thread.joinable()) return;
  Receiver& receiver = *receiver_;
  receiver_->thread = std::thread([&receiver] { receiver.Receive(); });
}

bool ProgramInterruptions::BeginUninterruptible() {
  std::lock_guard lock(receiver_->mutex);
  if (receiver_->ending != 0) return false;
  receiver_->uninterruptible = true;
  return true;
}

void ProgramInterruptions::EndUninterruptible() {
  int signal = 0;
  {
    std::lock_guard lock(receiver_->mutex);
    receiver_->uninterruptible = false;
    if (receiver_->waiting == 0 || receiver_->ending != 0) return;
    signal = receiver_->waiting;
    receiver_->EndWith(signal);
  }
  const std::uint64_t wake = WAKE;
  [[maybe_unused]] const ssize_t written = ::write(receiver_->wake, &wake, sizeof wake);
  EndOnRequest(signal);
}

bool ProgramInterruptions::EndRequested() const {
  std::lock_guard lock(receiver_->mutex);
  return receiver_->ending != 0 || receiver_->waiting != 0;
}

int ProgramInterruptions::Finish(int exitCode) {
  receiver_->StopReceiving();
  if (receiver_->signals >= 0) receiver_->TakeLateSignal();
  int signal = 0;
  {
    std::lock_guard lock(receiver_->mutex);
    signal = receiver_->ending;
  }
  if (signal != 0) EndBySignal(signal);
  return exitCode;
}

}  // namespace hlx::platform
