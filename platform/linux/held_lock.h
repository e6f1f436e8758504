#pragma once
// A lock for every user of the machine that lives exactly as long as the process that holds it: an
// exclusive flock on a small file in the machine's lock folder (/run/lock). The kernel drops the lock when
// the holder's last descriptor closes, so a copy that crashed or was killed never blocks a later start.
//
// Any user can take the lock: the file is created readable by everyone whatever the creator's umask, and
// it is opened for reading alone, which is all that flock needs; nothing is ever written to it. The file
// stays when its holder lets go: in a folder where everyone may create files but only their owner may
// remove them, removing it would work for one user only, and a file left behind costs nothing (the folder
// is emptied at every boot).
//
// Another user may have put something under the name first. The open follows no symbolic link and waits
// for nothing (a FIFO), and anything but a plain file with one name (a device, a folder, a hard link to
// some other file) is refused, so the lock never reaches a file that is not its own.

#include <string>

namespace hlx::platform {

inline constexpr char MACHINE_LOCK_FOLDER[] = "/run/lock";

enum class LockOutcome { Held, HeldElsewhere, Failed };

struct LockAttempt {
  LockOutcome outcome = LockOutcome::Failed;
  int descriptor = -1;  // the hold, for Held
  std::string failure;  // why the lock file could not be used, for Failed
};

// Takes the lock at `path`, creating its file when needed. HeldElsewhere when any other open of the file
// holds it, in another process or in this one.
LockAttempt TryHoldLock(const std::string& path);

enum class LockState { Free, Taken, Unusable };

struct LockProbe {
  LockState state = LockState::Free;
  std::string failure;  // for Unusable
};

// Whether some holder (this process's own holds included) has the lock at `path`, without taking it. Its
// file is made when it is missing, so that a lock that could never be taken shows as Unusable.
LockProbe ProbeLock(const std::string& path);

// Drops the hold taken by TryHoldLock.
void ReleaseLock(int descriptor);

}  // namespace hlx::platform
