#include "platform/linux/held_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hlx::platform {

namespace {

constexpr mode_t OWNER_ONLY = 0600;
// Each round loses only to a holder that let go at that very moment; a few rounds always settle it.
constexpr int HOLD_ROUNDS = 8;

bool SameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `descriptor` is still the object that `name` names (the previous holder may have removed
// the name between our open and our flock).
bool StillNamed(int descriptor, const std::string& name) {
  const int current = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (current < 0) return false;
  struct stat locked {};
  struct stat named {};
  const bool same = ::fstat(descriptor, &locked) == 0 && ::fstat(current, &named) == 0 && SameObject(locked, named);
  ::close(current);
  return same;
}

bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

LockAttempt TryHoldLock(const std::string& name) {
  for (int round = 0; round < HOLD_ROUNDS; ++round) {
    const int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, OWNER_ONLY);
    if (descriptor < 0) return {};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(descriptor);
      return {WouldBlock(error) ? LockOutcome::HeldElsewhere : LockOutcome::Failed, -1};
    }
    if (StillNamed(descriptor, name)) return {LockOutcome::Held, descriptor};
    ::close(descriptor);
  }
  return {};
}

bool IsLockHeld(const std::string& name) {
  const int descriptor = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (descriptor < 0) return false;
  // A shared probe fails exactly when a holder has the lock, and it never needs to be undone: closing
  // the probe's descriptor drops it.
  const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && WouldBlock(errno);
  ::close(descriptor);
  return held;
}

void ReleaseLock(int descriptor, const std::string& name) {
  ::shm_unlink(name.c_str());
  ::close(descriptor);
}

}  // namespace hlx::platform
