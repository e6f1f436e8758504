#pragma once
// What the end-to-end tests of the built program share: a scratch folder per test with the sample images
// and a drive file, the trace lines of an update, and a program started in a process of its own that a
// test can signal, wait for (never longer than a time limit, without sleeping) and run as another user.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hlx::e2e {

namespace fs = std::filesystem;

inline constexpr char MAIN_IMAGE[] = "S1007611.103";
inline constexpr char LOADER_IMAGE[] = "S1007610.103";
inline constexpr int MAIN_BLOCKS = 7955;
inline constexpr int BUSY_POLLS = 3;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One trace line for drive E, built from its parts.
inline std::string Line(const std::string& cdb, const char* direction, unsigned length, const char* outcome = "ok",
                        const char* sense = "00-00-00") {
  return "E " + cdb + " " + direction + " " + std::to_string(length) + " " + outcome + " " + sense;
}

inline std::string Hex24(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x %02x %02x", (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return text;
}

inline std::string WriteBuffer(unsigned bufferId, unsigned offset, unsigned length) {
  char id[4];
  std::snprintf(id, sizeof id, "%02x", bufferId);
  return Line("3b 05 " + std::string(id) + " " + Hex24(offset) + " " + Hex24(length) + " 00 00 00", "out", length);
}

inline const std::string READ_DRIVE_INFO = Line("3c 02 f1 00 00 00 00 00 30 00 00 00", "in", 48);
inline const std::string INQUIRY_FULL = Line("12 00 00 00 fe 00 00 00 00 00 00 00", "in", 254);
inline const std::string TEST_UNIT_READY_OFFLINE =
    Line("00 00 00 00 00 00 00 00 00 00 00 00", "out", 0, "fail", "02-04-12");
inline const std::string EJECT = Line("1b 00 00 00 02 00 00 00 00 00 00 00", "out", 0);

// The update's commands from the drive's identity asked again to the identity read that proves the new
// firmware, for a drive without a disc that stays "not ready, offline" for `busyPolls` polls after the main
// image.
inline std::vector<std::string> UpdateCommands(int busyPolls = BUSY_POLLS) {
  // Without a disc TEST UNIT READY fails with "no medium"; the update does not judge it.
  const std::string noDisc = Line("00 00 00 00 00 00 00 00 00 00 00 00", "out", 0, "fail", "02-3a-00");
  std::vector<std::string> lines{INQUIRY_FULL, READ_DRIVE_INFO, noDisc, noDisc, EJECT, READ_DRIVE_INFO, WriteBuffer(0xFF, 0, 256)};
  lines.push_back(WriteBuffer(0xFE, 0, 32768));
  lines.push_back(WriteBuffer(0xFE, 32768, 32768));
  lines.push_back(WriteBuffer(0xFE, 65536, 4608));
  lines.push_back(READ_DRIVE_INFO);
  lines.push_back(WriteBuffer(0xFF, 0, 256));
  for (int block = 0; block < MAIN_BLOCKS; ++block) lines.push_back(WriteBuffer(0xF0, static_cast<unsigned>(block) * 256, 256));
  lines.push_back(WriteBuffer(0xFF, 0, 256));
  for (int poll = 0; poll < busyPolls; ++poll) lines.push_back(TEST_UNIT_READY_OFFLINE);
  // Back again, the drive still has no disc: TEST UNIT READY says so, and the INQUIRY of that cycle answers.
  lines.push_back(Line("00 00 00 00 00 00 00 00 00 00 00 00", "out", 0, "fail", "02-3a-00"));
  lines.push_back(Line("12 00 00 00 30 00 00 00 00 00 00 00", "in", 48));
  lines.push_back(READ_DRIVE_INFO);
  // Its identity, read once more: only the version written makes the update a success.
  lines.push_back(INQUIRY_FULL);
  return lines;
}

// The whole automatic run for the one drive that needs the update: discovery, the INQUIRY of the version
// decision, the update, and the rescan after it.
inline std::vector<std::string> AutomaticRunCommands(int busyPolls = BUSY_POLLS) {
  std::vector<std::string> lines{READ_DRIVE_INFO, INQUIRY_FULL, INQUIRY_FULL};
  const std::vector<std::string> update = UpdateCommands(busyPolls);
  lines.insert(lines.end(), update.begin(), update.end());
  lines.push_back(READ_DRIVE_INFO);
  lines.push_back(INQUIRY_FULL);
  return lines;
}

// `lines` as sent to the drive at `letter` instead of E: the target field leads each line.
inline std::vector<std::string> OnLetter(std::vector<std::string> lines, char letter) {
  for (std::string& line : lines) line[0] = letter;
  return lines;
}

// Whether `lines` holds `part` as one unbroken run.
inline bool ContainsRun(const std::vector<std::string>& lines, const std::vector<std::string>& part) {
  if (part.size() > lines.size()) return false;
  for (std::size_t start = 0; start + part.size() <= lines.size(); ++start) {
    if (std::equal(part.begin(), part.end(), lines.begin() + static_cast<std::ptrdiff_t>(start))) return true;
  }
  return false;
}

// /run as the system mounts it.
inline constexpr char RUN_FOLDER_OPTIONS[] = "mode=0755";

// How long a test lets a program run, and waits for it to reach a held command.
inline constexpr auto PROGRAM_RUN_LIMIT = std::chrono::seconds(60);
inline constexpr auto HOLD_WAIT_LIMIT = std::chrono::seconds(30);
// The file that lets a command held by "hold_until" go on; the drive marks with ".held" that one waits.
inline constexpr char HOLD_RELEASE_FILE[] = "go";

// The fault keys ("\"faults\": [...]") that hold the command `command` (the keys of a fault, such as
// "\"op\": \"1b\"") until the test releases it.
inline std::string HoldingFault(const std::string& command) {
  return R"("faults": [{)" + command + R"(, "hold_until": ")" + HOLD_RELEASE_FILE + R"("}])";
}

inline constexpr char ONE_DRIVE[] =
    R"({"letter": "E", "revision": "1.00", "date": "09/12/01", "medium": false, "busy_polls": 3, "received": "received"})";

// What the simulation says where the computer would restart.
inline constexpr char SIMULATED_RESTART[] = "simulation: the computer would restart now (not performed)";

// The drive `drive` (one JSON object) with further keys (`keys`: "\"name\": value, ...").
inline std::string WithKeys(std::string drive, const std::string& keys) {
  drive.insert(drive.size() - 1, ", " + keys);
  return drive;
}

// A user that is not root, for a copy of the program that runs as someone else.
inline constexpr char OTHER_USER[] = "nobody";

struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Drops this process to `user` for good (the supplementary groups too); false when it could not.
inline bool BecomeUser(const RunAs& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

inline std::optional<RunAs> OtherUser() {
  const passwd* user = ::getpwnam(OTHER_USER);
  if (user == nullptr) return std::nullopt;
  return RunAs{user->pw_uid, user->pw_gid};
}

// The built program in a process of its own, started in `dir` with the drive file drives.json (or another).
class ProgramProcess {
 public:
  struct Launch {
    std::vector<std::string> arguments;      // after the program path
    std::string driveFile = "drives.json";
    std::string standardError = "stderr.txt";  // a file in the folder; ignored when errorPipe is set
    bool errorPipe = false;                     // standard error into a pipe that the test reads or closes
    std::optional<RunAs> user;
    std::vector<std::pair<std::string, std::string>> environment;  // further variables for the program
    bool emptyRunFolder = false;  // the program sees an empty /run of its own, as a system without /run/lock
  };

  ProgramProcess(const fs::path& dir, const Launch& launch) {
    int pipeEnds[2] = {-1, -1};
    if (launch.errorPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) RunChild(dir, launch, pipeEnds[1]);
    if (launch.errorPipe) {
      ::close(pipeEnds[1]);
      errorRead_ = pipeEnds[0];
    }
    if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
    CloseErrorPipe();
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool Started() const { return pid_ > 0 && pidfd_ >= 0; }
  // The program's view of `path`, in its own mount namespace where it has one.
  fs::path AsSeenByProgram(const fs::path& path) const {
    return fs::path("/proc") / std::to_string(pid_) / "root" / path.relative_path();
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The reader of standard error goes away.
  void CloseErrorPipe() {
    if (errorRead_ >= 0) ::close(errorRead_);
    errorRead_ = -1;
  }

  // Waits until `path` exists; false when the program ended first or the time limit passed.
  bool WaitForFile(const fs::path& path, std::chrono::milliseconds limit) {
    return WaitInFolder(path.parent_path(), [&] { return fs::exists(path); }, limit);
  }
  // Waits until the file `path` holds `text`, with the same limits.
  bool WaitForText(const fs::path& path, const std::string& text, std::chrono::milliseconds limit) {
    return WaitInFolder(path.parent_path(), [&] { return ReadFile(path).find(text) != std::string::npos; }, limit);
  }

  // Waits for the end, at most `limit` (then the program is killed); returns the wait status.
  int Wait(std::chrono::milliseconds limit) {
    if (status_) return *status_;
    pollfd slot{pidfd_, POLLIN, 0};
    if (::poll(&slot, 1, static_cast<int>(limit.count())) <= 0) ::kill(pid_, SIGKILL);
    Reap();
    return *status_;
  }

 private:
  [[noreturn]] static void RunChild(const fs::path& dir, const Launch& launch, int errorWrite) {
    const int input = ::open("/dev/null", O_RDONLY);
    const int error = launch.errorPipe ? errorWrite
                                       : ::open((dir / launch.standardError).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || error < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0) ::_exit(126);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (launch.emptyRunFolder && !MountEmptyRunFolder()) ::_exit(126);
    if (launch.user && !BecomeUser(*launch.user)) ::_exit(126);
    ::setenv("HLX_SIM_DRIVES", launch.driveFile.c_str(), 1);
    for (const auto& [name, value] : launch.environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> words{HLX_PROGRAM_PATH};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // A mount namespace of the child's own with an empty tmpfs over /run, made as the system makes it.
  static bool MountEmptyRunFolder() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, RUN_FOLDER_OPTIONS) == 0;
  }

  // Waits until `done` holds, looking again whenever something in `folder` changes (no sleeping); false
  // when the program ended first or the time limit passed.
  template <class Done>
  bool WaitInFolder(const fs::path& folder, Done done, std::chrono::milliseconds limit) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool reached = false;
    for (;;) {
      if (done()) {
        reached = true;
        break;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd slots[2] = {{watch, POLLIN, 0}, {pidfd_, POLLIN, 0}};
      if (::poll(slots, 2, static_cast<int>(left.count())) < 0) break;
      if (slots[1].revents != 0) {
        reached = done();
        break;
      }
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
    ::close(watch);
    return reached;
  }

  void Reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int errorRead_ = -1;
  std::optional<int> status_;
};

// The program in automatic mode, otherwise as the Launch defaults say.
inline ProgramProcess::Launch AutomaticMode() {
  ProgramProcess::Launch launch;
  launch.arguments = {"/au"};
  return launch;
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    dir = fs::temp_directory_path() /
          ("hlx-e2e-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~ProgramTest() override { fs::remove_all(dir); }

  int Run(const std::string& command) {
    const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void WriteSampleImages(const std::string& options = "") {
    ASSERT_EQ(Run(std::string(HLX_SAMPLE_IMAGES_PATH) + " . " + options), 0);
  }
  // The drive file drives.json with the trace: `settings` are further top-level keys, each followed by a comma.
  void WriteDrives(const std::string& drives, const std::string& settings = "") {
    std::ofstream(dir / "drives.json") << R"({"platform": 2, )" << settings << R"("trace": "trace.txt", "drives": [)"
                                       << drives << "]}";
  }
  // Waits until the drive holds its command; false when the program never got there.
  bool WaitUntilHeld(ProgramProcess& program) {
    return program.WaitForFile(dir / (std::string(HOLD_RELEASE_FILE) + ".held"), HOLD_WAIT_LIMIT);
  }
  void ReleaseHold() { std::ofstream(dir / HOLD_RELEASE_FILE).flush(); }
  int RunAutomaticMode() {
    return Run("HLX_SIM_DRIVES=drives.json " + std::string(HLX_PROGRAM_PATH) + " /au </dev/null 2>stderr.txt");
  }

  fs::path dir;
};

}  // namespace hlx::e2e
