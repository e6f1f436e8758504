/*
 * Virtual time for tests. Sleep adds its duration to the clock and to the slept totals at once.
 * WaitFor returns true as soon as the signal's wait succeeds. Otherwise the whole time-out is
 * added to the clock.
 */
#include "platform/fake/virtual_clock.h"

namespace hlx::platform::fake {

namespace {
// How often a wait looks again at the worker; real time, short.
constexpr Milliseconds STALL_POLL{1};
}  // namespace

void VirtualClock::Sleep(Milliseconds duration) {
  const auto ms = static_cast<std::uint64_t>(duration.count());
  now_ += ms;
  slept_ += ms;
  ++sleeps_;
}

bool VirtualClock::WaitFor(const CompletionSignal& signal, Milliseconds timeout) {
  if (signal.WaitUntilRaisedOr([this] { return IsStalled(); }, STALL_POLL)) return true;
  // Only a wait that failed moves the clock, and it moves by the full time-out, whatever real time
  // the poll took.
  now_ += static_cast<std::uint64_t>(timeout.count());
  return false;
}

void VirtualClock::SetStallProbe(std::function<bool()> probe) {
  std::lock_guard lock(probeMutex_);
  stallProbe_ = std::move(probe);
}

bool VirtualClock::IsStalled() {
  std::lock_guard lock(probeMutex_);
  return stallProbe_ && stallProbe_();
}

}  // namespace hlx::platform::fake
