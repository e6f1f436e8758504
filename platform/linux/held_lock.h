#pragma once
// A named lock that lives exactly as long as the process that holds it: an exclusive flock on a small
// POSIX shared-memory object (a file in /dev/shm). The kernel drops the lock when the holder's last
// descriptor closes, so a copy that crashed or was killed never blocks a later start.
//
// The holder removes the name when it lets go. To stay sound when that removal races with another
// process opening the name, a process that gets the lock checks that the object it locked is still the
// one under the name, and starts over when it is not.

#include <string>

namespace hlx::platform {

enum class LockOutcome { Held, HeldElsewhere, Failed };

struct LockAttempt {
  LockOutcome outcome = LockOutcome::Failed;
  int descriptor = -1;  // the hold, for Held
};

// Takes the lock `name` (a shared-memory object name, "/..."), creating it when needed. HeldElsewhere
// when any other open of the name holds it, in another process or in this one.
LockAttempt TryHoldLock(const std::string& name);

// True when the lock exists and some holder (this process's own holds included) has it.
bool IsLockHeld(const std::string& name);

// Removes the name and drops the hold taken by TryHoldLock.
void ReleaseLock(int descriptor, const std::string& name);

}  // namespace hlx::platform
