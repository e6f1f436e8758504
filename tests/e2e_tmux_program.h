#pragma once
// The built program on a full-screen terminal: a tmux server of the test's own runs it in a pane of a
// given size and language; a test reads the screen, compares it with the expected screens in
// tests/screens/ (HLX_UPDATE_SCREENS=1 writes them from the run instead) and types keys by their tmux names.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/e2e_environment.h"
#include "tests/e2e_program.h"

namespace hlx::e2e {

inline constexpr auto TMUX_SCREEN_WAIT = std::chrono::seconds(30);
inline constexpr auto TMUX_POLL_SLICE = std::chrono::milliseconds(20);

inline const fs::path SCREENS = fs::path(__FILE__).parent_path() / "screens";

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string Output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    ::pclose(pipe);
  }
  return output;
}

// How the program is started in its pane: its arguments, and whether standard error goes to the terminal
// (what stays on it after the program ends) rather than to stderr.txt.
struct PaneLaunch {
  std::string arguments;
  bool errorsOnScreen = false;
};

// The program in a tmux pane of `cols` by `rows`, in `language` (a UTF-8 locale).
class TmuxProgram {
 public:
  TmuxProgram(const fs::path& dir, int cols, int rows, const std::string& language = "en_US.UTF-8",
              const PaneLaunch& launch = {})
      : server_(ServerName()) {
    // The shell outlives a Ctrl-C for the program (its trap is not the program's) and says how it ended.
    const std::string program = "trap true INT; cd " + Quoted(dir.string()) + " && HLX_SIM_DRIVES=drives.json LANG=" +
                                language + " LC_ALL=" + language + " " + HLX_PROGRAM_PATH + " " + launch.arguments +
                                (launch.errorsOnScreen ? "" : " 2>stderr.txt") + "; echo \"[exit $?]\"; read";
    Tmux("-f /dev/null new-session -d -s hlx -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
         " " + Quoted(program));
    Tmux("set-option -t hlx remain-on-exit on");
    socket_ = Output(Command("display-message -p '#{socket_path}'"));
    if (!socket_.empty() && socket_.back() == '\n') socket_.pop_back();
  }
  // The server goes, and its socket with it.
  ~TmuxProgram() {
    Tmux("kill-server");
    if (!socket_.empty()) fs::remove(socket_);
  }

  std::string Screen() const { return Output(Command("capture-pane -p -t hlx")); }
  // Waits until the screen shows `text`; false when it did not in time.
  bool WaitFor(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + TMUX_SCREEN_WAIT;
    while (Screen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(TMUX_POLL_SLICE);
    }
    return true;
  }
  // Waits until the screen is the expected one in tests/screens/`name`; false when it did not become it.
  bool WaitForScreen(const std::string& name) const {
    const fs::path expected = SCREENS / name;
    if (std::getenv("HLX_UPDATE_SCREENS")) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::ofstream(expected) << Screen();
    }
    const std::string wanted = ReadFile(expected);
    const auto deadline = std::chrono::steady_clock::now() + TMUX_SCREEN_WAIT;
    while (Screen() != wanted) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(TMUX_POLL_SLICE);
    }
    return true;
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t hlx " + keys); }
  // A value that tmux keeps of the pane ("#{alternate_on}", say).
  std::string PaneValue(const std::string& format) const {
    std::string value = Output(Command("display-message -p -t hlx " + Quoted(format)));
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  // The program's process: the child of the pane's shell; -1 when it is not running.
  pid_t ProgramPid() const {
    const std::string shell = PaneValue("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t pid = -1;
    return children >> pid ? pid : -1;
  }
  void Resize(int cols, int rows) const {
    Tmux("resize-window -t hlx -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

 private:
  // One server per test; a parameterised test's name carries a '/', which a socket name may not.
  static std::string ServerName() {
    std::string name = "hlx-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
  }
  std::string Command(const std::string& arguments) const {
    return std::string(TMUX.path) + " -L " + Quoted(server_) + " " + arguments;
  }
  void Tmux(const std::string& arguments) const { std::system((Command(arguments) + " >/dev/null 2>&1").c_str()); }

  std::string server_;
  std::string socket_;
};

}  // namespace hlx::e2e
