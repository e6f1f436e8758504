#pragma once
// The real clock on Linux: the monotonic clock, so that a change of the wall clock never shortens or
// stretches a wait.

#include "platform/clock.h"

namespace hlx::platform {

class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMs() override;
  void Sleep(Milliseconds duration) override;
  bool WaitFor(const CompletionSignal& signal, Milliseconds timeout) override;
};

}  // namespace hlx::platform
