/*
 * A one-way flag under a mutex: Raise sets it and wakes every waiter.
 */
#include "platform/clock.h"

namespace hlx::platform {

void CompletionSignal::Raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_all();
}

bool CompletionSignal::IsRaised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

bool CompletionSignal::WaitReal(Milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups.
  return changed_.wait_for(lock, timeout, [this] { return raised_; });
}

}  // namespace hlx::platform
