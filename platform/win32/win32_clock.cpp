#include "platform/win32/win32_seams.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_monotonic.h"

namespace hlx::platform {

namespace {
// Sleep takes a 32-bit count in which the largest value means "for ever"; longer sleeps go in steps.
constexpr DWORD LONGEST_SLEEP_MS = INFINITE - 1;
}  // namespace

std::uint64_t Win32Clock::NowMs() { return MonotonicMilliseconds(); }

void Win32Clock::Sleep(Milliseconds duration) {
  auto remaining = static_cast<std::uint64_t>(std::max<Milliseconds::rep>(duration.count(), 0));
  do {
    const auto step = static_cast<DWORD>(std::min<std::uint64_t>(remaining, LONGEST_SLEEP_MS));
    ::Sleep(step);
    remaining -= step;
  } while (remaining > 0);
}

bool Win32Clock::WaitFor(const CompletionSignal& signal, Milliseconds timeout) { return signal.WaitReal(timeout); }

}  // namespace hlx::platform
