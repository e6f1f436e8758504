#pragma once
// What every end-to-end test process sets up before its first test, so that its runs never depend on the
// machine it happens to run on:
// - The outside programs that the tests start (tmux, dbus-daemon, the mocked logind's python3) are named
//   by their full paths and see a PATH of the system's own folders only: an interpreter or tool that comes
//   first on the caller's PATH (a version manager's python3, say) is never picked up.
// - The process lives in a mount namespace of its own, with empty folders of its own over the machine's
//   lock folder and shared memory. The guard that keeps one updater per computer then only ever meets the
//   copies that one test starts: never a test running beside it, another suite or a real updater.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hlx::e2e {

inline constexpr char SYSTEM_PATH[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// An outside program that a test starts, and the Debian package that brings it.
struct HelperProgram {
  const char* path;
  const char* package;
};
inline constexpr HelperProgram TMUX{"/usr/bin/tmux", "tmux"};
inline constexpr HelperProgram DBUS_DAEMON{"/usr/bin/dbus-daemon", "dbus-daemon"};
inline constexpr HelperProgram PYTHON3{"/usr/bin/python3", "python3"};
// The mocked logind is a module of that python3, checked by importing it.
inline constexpr char DBUSMOCK_MODULE[] = "dbusmock";
inline constexpr char DBUSMOCK_PACKAGE[] = "python3-dbusmock";

// Empty when `helper` can be run; otherwise what to install, for the test to say at once.
inline std::string MissingHelper(const HelperProgram& helper) {
  if (::access(helper.path, X_OK) == 0) return {};
  return std::string(helper.path) + " is missing: install the package " + helper.package;
}

inline std::string MissingDbusmock() {
  if (std::string missing = MissingHelper(PYTHON3); !missing.empty()) return missing;
  const std::string check = std::string(PYTHON3.path) + " -c 'import " + DBUSMOCK_MODULE + "' >/dev/null 2>&1";
  if (std::system(check.c_str()) == 0) return {};
  return std::string(PYTHON3.path) + " cannot import " + DBUSMOCK_MODULE + ": install the package " + DBUSMOCK_PACKAGE;
}

// The folders that each test process gets empty copies of; everyone may create files there, as in the
// system's own.
inline constexpr const char* PRIVATE_FOLDERS[] = {"/run/lock", "/dev/shm"};
inline constexpr char PRIVATE_FOLDER_OPTIONS[] = "mode=1777";

// Why this process has no private folders; empty when it has them.
inline std::string& PrivateFoldersFailure() {
  static std::string failure = "the private folders were never made";
  return failure;
}

inline std::string MakePrivateFolders() {
  if (::geteuid() != 0) return "needs root: each test gets a private /run/lock and /dev/shm in a mount namespace of its own";
  if (::unshare(CLONE_NEWNS) != 0) return std::string("a mount namespace of its own: ") + std::strerror(errno);
  // Nothing mounted here may reach the machine's own namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private: ") + std::strerror(errno);
  for (const char* folder : PRIVATE_FOLDERS) {
    ::mkdir(folder, S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX);
    if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, PRIVATE_FOLDER_OPTIONS) != 0)
      return std::string("an empty ") + folder + ": " + std::strerror(errno);
  }
  return {};
}

// Called once, first thing in main, while the process still has one thread (a mount namespace can only
// be entered then).
inline void PrepareTestProcess() {
  ::setenv("PATH", SYSTEM_PATH, 1);
  PrivateFoldersFailure() = MakePrivateFolders();
}

}  // namespace hlx::e2e
