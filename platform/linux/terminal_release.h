#pragma once
// What the terminal must get back when the program ends without its normal teardown: an ending request
// (a signal) whose teardown waits for a drive command that does not answer ends the process from the
// signal thread. A full-screen host that has taken the terminal over (its modes, the alternate screen,
// standard error held aside) leaves here how to give it back; the forced end runs that once, with plain
// system calls only, whatever the user-interface thread is doing meanwhile. Everything else the program
// holds (locks, the session manager's holds, the drive's node) is dropped by the kernel with the process.

#include <functional>
#include <mutex>

namespace hlx::platform::linux_host {

class TerminalRelease {
 public:
  // Held while the terminal is taken over or given back, so that a forced end never runs halfway
  // through either.
  static std::unique_lock<std::mutex> Hold();
  // Set and cleared under Hold(): how to give the terminal back, or nothing while it is the user's.
  static void Set(std::function<void()> giveBack);
  static void Clear();
  // The forced end: gives the terminal back if it is taken over. A host that stays in the middle of
  // taking it or giving it back (a write to a standard error that nobody reads) is waited for briefly only.
  static void GiveBackForForcedEnd();
};

}  // namespace hlx::platform::linux_host
