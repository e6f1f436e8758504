#pragma once
// The built program in its interactive mode on a pseudo-terminal of the test's own: what it shows, and
// keys typed into it as lines.

#include <poll.h>
#include <pty.h>

#include <chrono>
#include <csignal>

#include "tests/e2e_program.h"

namespace hlx::e2e {

inline constexpr auto SCREEN_WAIT = std::chrono::seconds(60);
inline constexpr int POLL_SLICE_MS = 100;
inline constexpr std::size_t READ_CHUNK = 4096;

// The program on a terminal: what it shows, and keys typed into it.
class TerminalProgram {
 public:
  // `environment`: further variables for the program, as the shell sets them ("NAME=value ...").
  TerminalProgram(const fs::path& dir, const std::string& arguments, const std::string& environment = "") {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::setenv("HLX_SIM_DRIVES", "drives.json", 1);
      const std::string command = environment + " " + HLX_PROGRAM_PATH + " " + arguments;
      ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~TerminalProgram() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads what the program shows until `text` has appeared after everything seen before; false when it
  // did not appear in time or the program ended first.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + SCREEN_WAIT;
    while (screen_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }
  // Reads what the program shows until the file `path` exists; false when it did not appear in time or the
  // program ended first (a held command of the drive makes its ".held" file).
  bool WaitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + SCREEN_WAIT;
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
    }
    return true;
  }
  void Type(const std::string& line) {
    const std::string keys = line + "\n";
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Ctrl-C at the terminal.
  void Interrupt() {
    const char interrupt = '\x03';
    ASSERT_EQ(::write(master_, &interrupt, 1), 1);
  }
  // Waits for the program's end and returns its wait status (-1 when it did not end in time).
  int WaitStatus() {
    ExitCode();
    return status_ ? *status_ : -1;
  }
  // Waits for the program's end and returns its exit code (-1 when it did not end in time).
  int ExitCode() {
    const auto deadline = std::chrono::steady_clock::now() + SCREEN_WAIT;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      else ReadSome();
    }
    ReadWhatIsLeft();
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  const std::string& Screen() const { return screen_; }

 private:
  // What the program wrote just before it ended may still wait in the terminal: read it all.
  void ReadWhatIsLeft() {
    char chunk[READ_CHUNK];
    for (pollfd ready{master_, POLLIN, 0}; ::poll(&ready, 1, 0) > 0;) {
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) return;
      screen_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  bool ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, POLL_SLICE_MS) <= 0) return true;
    char chunk[READ_CHUNK];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;  // the program has gone
    screen_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
  std::optional<int> status_;
};

}  // namespace hlx::e2e
