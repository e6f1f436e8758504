/*
 * Gives the Clock interface the monotonic steady_clock: milliseconds since its epoch, a plain
 * sleep, and a timed wait handed to the completion signal.
 */
#include "platform/linux/steady_clock.h"

#include <thread>

namespace hlx::platform {

std::uint64_t SteadyClock::NowMs() {
  // The steady clock's epoch is unspecified, so NowMs is only meaningful as a difference between
  // two readings.
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<Milliseconds>(sinceStart).count());
}

void SteadyClock::Sleep(Milliseconds duration) { std::this_thread::sleep_for(duration); }

bool SteadyClock::WaitFor(const CompletionSignal& signal, Milliseconds timeout) { return signal.WaitReal(timeout); }

}  // namespace hlx::platform
