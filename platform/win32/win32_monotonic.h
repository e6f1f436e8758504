#pragma once
// Milliseconds from the performance counter: a 64-bit count that every system from Windows XP on has,
// so the time never wraps (the 32-bit tick count wraps after 49.7 days, and its 64-bit form needs
// Vista). Include after <windows.h>.

#include <cstdint>

namespace hlx::platform {

inline std::uint64_t MonotonicMilliseconds() {
  constexpr std::uint64_t MS_PER_SECOND = 1000;
  // The counter's rate is fixed at boot, so it is read once.
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER value{};
    return QueryPerformanceFrequency(&value) && value.QuadPart > 0 ? static_cast<std::uint64_t>(value.QuadPart) : 0;
  }();
  LARGE_INTEGER counter{};
  if (frequency == 0 || !QueryPerformanceCounter(&counter)) return 0;
  // Whole seconds and the rest are scaled apart, so that a fast counter cannot overflow the product.
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
  return ticks / frequency * MS_PER_SECOND + ticks % frequency * MS_PER_SECOND / frequency;
}

}  // namespace hlx::platform
