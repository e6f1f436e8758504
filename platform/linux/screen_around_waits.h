#pragma once
// A terminal host's part in the waits of its user-interface thread. While that thread waits (for a drive
// job, or before the retry of the drive search) the screen stands still and no key is looked at: the
// screen is drawn as it stands before the wait, so that a box already answered never stays up while the
// program works, and what was typed during the wait answers nothing that comes after it.

#include "platform/clock.h"

namespace hlx::platform::linux_host {

class ScreenAroundWaits {
 public:
  virtual ~ScreenAroundWaits() = default;
  // Called on any thread; a host acts only when it is its user-interface thread that waits.
  virtual void BeforeWait() = 0;
  virtual void AfterWait() = 0;
};

// The program's clock where a terminal host shows it: `inner`'s time and waits, with `screen` told of
// each wait.
class ScreenAwareClock final : public Clock {
 public:
  ScreenAwareClock(Clock& inner, ScreenAroundWaits& screen) : inner_(inner), screen_(screen) {}

  std::uint64_t NowMs() override { return inner_.NowMs(); }
  void Sleep(Milliseconds duration) override;
  bool WaitFor(const CompletionSignal& signal, Milliseconds timeout) override;

 private:
  // Runs `wait` with the screen told before and after; returns what it returns.
  template <class Wait>
  bool Around(Wait wait);

  Clock& inner_;
  ScreenAroundWaits& screen_;
};

}  // namespace hlx::platform::linux_host
