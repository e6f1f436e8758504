#pragma once
// The tests' clock: sleeps advance virtual time at once, and a bounded wait for a worker either sees the
// worker end or, when the worker is known to be stalled (a request held by the simulated drive), lets the
// whole time-out pass in virtual time. Nothing here sleeps for real beyond short polls.

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/clock.h"

namespace hlx::platform::fake {

class VirtualClock final : public Clock {
 public:
  std::uint64_t NowMs() override { return now_.load(); }
  void Sleep(Milliseconds duration) override;
  bool WaitFor(const CompletionSignal& signal, Milliseconds timeout) override;

  // Tells the clock how to see that a worker cannot end until the test releases it.
  void SetStallProbe(std::function<bool()> probe);
  // Total virtual time slept through Sleep, and the number of Sleep calls.
  std::uint64_t SleptMs() const { return slept_.load(); }
  std::uint64_t SleepCount() const { return sleeps_.load(); }

 private:
  bool IsStalled();
  std::atomic<std::uint64_t> now_{0};
  std::atomic<std::uint64_t> slept_{0};
  std::atomic<std::uint64_t> sleeps_{0};
  std::mutex probeMutex_;
  std::function<bool()> stallProbe_;
};

}  // namespace hlx::platform::fake
