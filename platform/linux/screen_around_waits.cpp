/*
 * Wraps every Sleep and WaitFor of the inner clock in BeforeWait and AfterWait on the screen.
 * WaitFor's result is passed through, and Sleep always counts as raised.
 */
#include "platform/linux/screen_around_waits.h"

namespace hlx::platform::linux_host {

template <class Wait>
bool ScreenAwareClock::Around(Wait wait) {
  screen_.BeforeWait();
  const bool raised = wait();
  screen_.AfterWait();
  return raised;
}

void ScreenAwareClock::Sleep(Milliseconds duration) {
  Around([&] {
    inner_.Sleep(duration);
    return true;
  });
}

bool ScreenAwareClock::WaitFor(const CompletionSignal& signal, Milliseconds timeout) {
  return Around([&] { return inner_.WaitFor(signal, timeout); });
}

}  // namespace hlx::platform::linux_host
