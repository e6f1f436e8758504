#pragma once
// Clock seam: time, sleeps and bounded waits for a worker thread's end.
// The real clock uses the system's; the virtual clock of the tests advances instantly.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hlx::platform {

using Milliseconds = std::chrono::milliseconds;

// Raised by a worker thread as its very last act; a requester waits on it with a time-out.
// Raising and waiting synchronise, so whatever the worker wrote before Raise is visible after a wait that saw it.
class CompletionSignal {
 public:
  void Raise();
  bool IsRaised() const;
  // Blocks until raised or until `timeout` of real time has passed; true when raised.
  bool WaitReal(Milliseconds timeout) const;
  // Blocks until raised or `stop` returns true (checked at least every `poll`); true when raised.
  template <class Predicate>
  bool WaitUntilRaisedOr(Predicate stop, Milliseconds poll) const {
    std::unique_lock lock(mutex_);
    while (!raised_) {
      if (stop()) return false;
      changed_.wait_for(lock, poll);
    }
    return true;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start.
  virtual std::uint64_t NowMs() = 0;
  virtual void Sleep(Milliseconds duration) = 0;
  // Waits until `signal` is raised or `timeout` has passed on this clock; true when raised.
  virtual bool WaitFor(const CompletionSignal& signal, Milliseconds timeout) = 0;
};

}  // namespace hlx::platform
