#include "platform/linux/terminal_release.h"

#include <chrono>
#include <utility>

namespace hlx::platform::linux_host {

namespace {

// How long a forced end waits for a host that is taking the terminal or giving it back.
constexpr auto HOST_STEP_WAIT = std::chrono::milliseconds(200);

std::timed_mutex& ReleaseMutex() {
  static std::timed_mutex mutex;
  return mutex;
}

// Guarded by ReleaseMutex().
std::function<void()>& GiveBack() {
  static std::function<void()> giveBack;
  return giveBack;
}

}  // namespace

std::unique_lock<std::timed_mutex> TerminalRelease::Hold() { return std::unique_lock(ReleaseMutex()); }

void TerminalRelease::Set(std::function<void()> giveBack) { GiveBack() = std::move(giveBack); }

void TerminalRelease::Clear() { GiveBack() = nullptr; }

void TerminalRelease::GiveBackForForcedEnd() {
  std::unique_lock lock(ReleaseMutex(), std::defer_lock);
  if (!lock.try_lock_for(HOST_STEP_WAIT)) return;
  if (GiveBack()) std::exchange(GiveBack(), nullptr)();
}

}  // namespace hlx::platform::linux_host
