// hlx-typed-keys: runs a program on a pseudo-terminal of its own and types lines into it as a user would,
// each once the text it answers has appeared on the terminal. The kernel path guest has no terminal
// program of its own (its busybox has no `script`), and the updater reads typed keys only from a
// terminal, so the interactive row needs this.
//
//   hlx-typed-keys TRANSCRIPT STEP... -- PROGRAM [ARGUMENT]...
//
// A step is `--wait TEXT` (wait until TEXT appears after everything waited for before) or `--type KEYS`
// (type KEYS and Enter; empty KEYS is Enter alone). Everything the terminal shows goes to TRANSCRIPT.
// The exit code is the program's; SCREEN_MISSED when a text did not appear in time or the program ended
// before it did (the program is then given the end of its input, and ended when it does not end itself).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int SCREEN_MISSED = 125;
constexpr int USAGE_ERROR = 126;
constexpr int START_FAILED = 127;
// The guest has one slow virtual CPU, and a whole update lies between typing u and the restart report.
constexpr auto SCREEN_WAIT = std::chrono::seconds(300);
// How long a program whose input has ended gets to end by itself.
constexpr auto END_WAIT = std::chrono::seconds(30);
constexpr int POLL_SLICE_MS = 100;
constexpr std::size_t READ_CHUNK = 4096;

using Clock = std::chrono::steady_clock;

struct Step {
  bool typing = false;  // --type; otherwise --wait
  std::string text;
};

struct Arguments {
  std::string transcript;
  std::vector<Step> steps;
  std::vector<char*> program;  // with a null pointer at the end, for execvp
};

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Arguments parsed;
  parsed.transcript = argv[1];
  int at = 2;
  for (; at + 1 < argc && std::strcmp(argv[at], "--") != 0; at += 2) {
    const bool typing = std::strcmp(argv[at], "--type") == 0;
    if (!typing && std::strcmp(argv[at], "--wait") != 0) return std::nullopt;
    parsed.steps.push_back({typing, argv[at + 1]});
  }
  if (at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc) return std::nullopt;
  parsed.program.assign(argv + at + 1, argv + argc);
  parsed.program.push_back(nullptr);
  return parsed;
}

// The program's side of the terminal becomes its controlling terminal and all three standard streams.
[[noreturn]] void RunOnTerminal(const char* terminal, std::vector<char*>& program) {
  if (::setsid() < 0) ::_exit(START_FAILED);
  const int slave = ::open(terminal, O_RDWR);
  if (slave < 0) ::_exit(START_FAILED);
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::dup2(slave, stream) < 0) ::_exit(START_FAILED);
  }
  if (slave > STDERR_FILENO) ::close(slave);
  ::execvp(program[0], program.data());
  ::_exit(START_FAILED);
}

class TerminalSession {
 public:
  TerminalSession(int master, pid_t child, std::FILE* transcript)
      : master_(master), child_(child), transcript_(transcript) {}

  // Reads the terminal until `text` appears after everything matched before; false when it did not in
  // time or the terminal was closed (the program ended) first.
  bool WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + SCREEN_WAIT;
    while (screen_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline || ReadSome() == Read::Closed) return false;
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }

  bool Type(const std::string& keys) {
    const std::string line = keys + "\n";
    return ::write(master_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  // Waits until `limit` for the program to end, reading what it shows meanwhile; its exit status if it
  // ended (a zero limit only looks).
  std::optional<int> WaitForEnd(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      int status = 0;
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        while (ReadSome() == Read::Some) {
        }  // what it wrote last
        return status;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      // Once the terminal has nothing more to give, a slice of waiting for the end instead.
      if (ReadSome() == Read::Closed) ::poll(nullptr, 0, POLL_SLICE_MS);
    }
  }

  // The program's side ends: it reads the end of its input, and gets the hang-up when it still reads.
  void CloseTerminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  enum class Read { Some, Nothing, Closed };

  // One read of what the terminal shows (waiting a slice at most), copied to the transcript. Closed once
  // every program side of the terminal has been closed, or this side has.
  Read ReadSome() {
    if (master_ < 0) return Read::Closed;
    pollfd ready{master_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, POLL_SLICE_MS);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return Read::Nothing;
    if (polled < 0) return Read::Closed;
    char chunk[READ_CHUNK];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) return Read::Closed;
    screen_.append(chunk, static_cast<std::size_t>(got));
    std::fwrite(chunk, 1, static_cast<std::size_t>(got), transcript_);
    std::fflush(transcript_);
    return Read::Some;
  }

  int master_;
  pid_t child_;
  std::FILE* transcript_;
  std::string screen_;
  std::size_t seen_ = 0;
};

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "hlx-typed-keys: the program ended by signal %d\n", WTERMSIG(status));
  return SCREEN_MISSED;
}

// Runs the steps; true when every text appeared and every line was typed.
bool RunSteps(TerminalSession& session, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.typing) {
      if (!session.Type(step.text)) {
        std::fprintf(stderr, "hlx-typed-keys: could not type \"%s\"\n", step.text.c_str());
        return false;
      }
      continue;
    }
    if (!session.WaitFor(step.text)) {
      std::fprintf(stderr, "hlx-typed-keys: \"%s\" did not appear\n", step.text.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::fputs("usage: hlx-typed-keys TRANSCRIPT [--wait TEXT | --type KEYS]... -- PROGRAM [ARGUMENT]...\n", stderr);
    return USAGE_ERROR;
  }
  std::FILE* transcript = std::fopen(arguments->transcript.c_str(), "wb");
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (transcript == nullptr || master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("hlx-typed-keys: no terminal");
    return START_FAILED;
  }
  const std::string terminal = ::ptsname(master);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("hlx-typed-keys: fork");
    return START_FAILED;
  }
  if (child == 0) {
    ::close(master);
    RunOnTerminal(terminal.c_str(), arguments->program);
  }

  TerminalSession session(master, child, transcript);
  const bool allSeen = RunSteps(session, arguments->steps);
  std::optional<int> status = session.WaitForEnd(allSeen ? SCREEN_WAIT : Clock::duration::zero());
  if (!status) {
    session.CloseTerminal();
    status = session.WaitForEnd(END_WAIT);
  }
  if (!status) {
    std::fputs("hlx-typed-keys: the program did not end; ending it\n", stderr);
    ::kill(child, SIGKILL);
    int killed = 0;
    ::waitpid(child, &killed, 0);
    status = killed;
  }
  std::fclose(transcript);
  const int exitCode = ExitCodeOf(*status);
  return allSeen ? exitCode : SCREEN_MISSED;
}
