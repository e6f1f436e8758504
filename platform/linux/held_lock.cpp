#include "platform/linux/held_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hlx::platform {

namespace {

// Readable by everyone, so that every user can open the file and take the lock.
constexpr mode_t LOCK_FILE_MODE = 0644;
// The lock folder as the system makes it: everyone may create files, only their owners remove them.
constexpr mode_t LOCK_FOLDER_MODE = S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX;
// Read-only, no symbolic link, no wait on a FIFO, never a controlling terminal.
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Each round loses only to another process that created the file at that very moment.
constexpr int OPEN_ROUNDS = 8;
constexpr char NOT_A_PLAIN_FILE[] = "not a plain file of its own";

struct OpenedLockFile {
  int descriptor = -1;
  int error = 0;            // errno of a failed open
  bool notPlain = false;    // opened, but refused for what it is
};

std::string Describe(const OpenedLockFile& file) {
  return file.notPlain ? NOT_A_PLAIN_FILE : std::strerror(file.error);
}

// The file must be a plain file with this one name: a device, a FIFO, a folder or a hard link to some
// other file under the name is not ours to lock.
bool IsPlainLockFile(int descriptor) {
  struct stat status {};
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// Creates the file; its mode is set again after creation, since the creator's umask may have taken bits
// that the other users need.
int CreateLockFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, LOCK_FILE_MODE);
  if (descriptor < 0) return -1;
  if (::fchmod(descriptor, LOCK_FILE_MODE) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    ::close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The machine's lock folder is made by the system at start-up; a rescue shell, a minimal container or an
// initramfs may have none. It is then made as the system makes it: everyone may create files there, only
// a file's owner may remove it. Only the folder itself is made, never its parents, and only by a process
// allowed to (root, in practice); false, with errno as the failed creation left it, otherwise.
bool MakeLockFolder(const std::string& folder) {
  if (folder.empty() || ::mkdir(folder.c_str(), LOCK_FOLDER_MODE) != 0) return false;
  // The creator's umask may have taken the bits that the other users need; the folder just made is
  // opened without following a link, so the mode lands on it and nothing else.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool set = ::fchmod(descriptor, LOCK_FOLDER_MODE) == 0;
  ::close(descriptor);
  return set;
}

// Creates the lock file, and its folder first where that is what is missing. A folder that cannot be
// made leaves the file's own error (ENOENT), which is what the user is told.
int CreateLockFileAndFolder(const std::string& path) {
  const int descriptor = CreateLockFile(path);
  if (descriptor >= 0 || errno != ENOENT) return descriptor;
  if (!MakeLockFolder(FolderOf(path)) && errno != EEXIST) {
    errno = ENOENT;
    return -1;
  }
  return CreateLockFile(path);
}

// Opens the existing file first, so that a file another user created is used as it is (a sticky folder
// may refuse to let even root open someone else's file with O_CREAT); creates it when it is missing.
OpenedLockFile OpenLockFile(const std::string& path) {
  for (int round = 0; round < OPEN_ROUNDS; ++round) {
    int descriptor = ::open(path.c_str(), OPEN_FLAGS);
    if (descriptor < 0 && errno == ENOENT) {
      descriptor = CreateLockFileAndFolder(path);
      if (descriptor < 0 && errno == EEXIST) continue;
    }
    if (descriptor < 0) return {-1, errno, false};
    if (IsPlainLockFile(descriptor)) return {descriptor, 0, false};
    ::close(descriptor);
    return {-1, 0, true};
  }
  return {-1, EEXIST, false};
}

bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

LockAttempt TryHoldLock(const std::string& path) {
  const OpenedLockFile file = OpenLockFile(path);
  if (file.descriptor < 0) return {LockOutcome::Failed, -1, Describe(file)};
  if (::flock(file.descriptor, LOCK_EX | LOCK_NB) == 0) return {LockOutcome::Held, file.descriptor, {}};
  const int error = errno;
  ::close(file.descriptor);
  if (WouldBlock(error)) return {LockOutcome::HeldElsewhere, -1, {}};
  return {LockOutcome::Failed, -1, std::strerror(error)};
}

LockProbe ProbeLock(const std::string& path) {
  // The file is made when it is missing, so that a lock that could never be taken (no lock folder, a
  // read-only file system) shows as Unusable here already.
  const OpenedLockFile file = OpenLockFile(path);
  if (file.descriptor < 0) return {LockState::Unusable, Describe(file)};
  // A shared probe fails exactly when a holder has the lock, and it never needs to be undone: closing
  // the probe's descriptor drops it.
  LockProbe probe;
  if (::flock(file.descriptor, LOCK_SH | LOCK_NB) != 0) {
    const int error = errno;
    probe = WouldBlock(error) ? LockProbe{LockState::Taken, {}} : LockProbe{LockState::Unusable, std::strerror(error)};
  }
  ::close(file.descriptor);
  return probe;
}

void ReleaseLock(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace hlx::platform
