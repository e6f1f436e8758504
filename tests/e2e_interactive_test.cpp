// The built program in its interactive mode on a terminal (a pseudo-terminal of the test's own): the user
// reads the warning, the drive and both versions, and answers with the terminal's keys; the trace holds
// the update's commands and the drive received the image files.

#include <poll.h>
#include <pty.h>

#include <chrono>
#include <csignal>

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

constexpr auto SCREEN_WAIT = std::chrono::seconds(60);
constexpr int POLL_SLICE_MS = 100;
constexpr std::size_t READ_CHUNK = 4096;

// The program on a terminal: what it shows, and keys typed into it.
class TerminalProgram {
 public:
  TerminalProgram(const fs::path& dir, const std::string& arguments) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      ::setenv("HLX_SIM_DRIVES", "drives.json", 1);
      ::execl("/bin/sh", "sh", "-c", (std::string(HLX_PROGRAM_PATH) + " " + arguments).c_str(), nullptr);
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
  void Type(const std::string& line) {
    const std::string keys = line + "\n";
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits for the program's end and returns its exit code (-1 when it did not end in time).
  int ExitCode() {
    const auto deadline = std::chrono::steady_clock::now() + SCREEN_WAIT;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      else ReadSome();
    }
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  const std::string& Screen() const { return screen_; }

 private:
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

using InteractiveProgramTest = ProgramTest;

TEST_F(InteractiveProgramTest, UserAnswersYesSeesTheVersionsUpdatesAndIsToldToRestart) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("Execute?")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("1) E: VORTANE BD-ROM  HLX-QV40")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("VORTANE BD-ROM")) << "the identity text" << program.Screen();
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("[u] update")) << program.Screen();
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("Firmware update completes.")) << program.Screen();
  ASSERT_TRUE(program.WaitFor("restart PC.")) << program.Screen();
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();

  const std::vector<std::string> trace = ReadLines(dir / "trace.txt");
  const std::vector<std::string> update = UpdateCommands();
  EXPECT_TRUE(ContainsRun(trace, update));
  auto writes = [](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("E 3b ", 0) == 0; });
  };
  EXPECT_EQ(writes(trace), writes(update)) << "no WRITE BUFFER outside the update";
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE));
  EXPECT_EQ(ReadFile(dir / "received" / "loader.bin"), ReadFile(dir / LOADER_IMAGE));
}

TEST_F(InteractiveProgramTest, KeysActOnlyWhereTheDialogAllowsAndCloseEndsIt) {
  WriteSampleImages();
  WriteDrives(ONE_DRIVE);
  TerminalProgram program(dir, "");
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("x");  // no answer of this box: asked again
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("[q] close")) << program.Screen();
  program.Type("7");  // there is no seventh drive
  program.Type("v");
  ASSERT_TRUE(program.WaitFor("UPHLXQV40ZE_GUI.EXE version 1.00")) << program.Screen();
  program.Type("");  // OK ends the version information
  ASSERT_TRUE(program.WaitFor("[q] close")) << program.Screen();
  program.Type("q");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  for (const auto& line : ReadLines(dir / "trace.txt")) EXPECT_EQ(line.rfind("E 3b ", 0), std::string::npos) << line;
}

}  // namespace
}  // namespace hlx::e2e
