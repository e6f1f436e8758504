#include "platform/linux/terminal_release.h"

#include <chrono>
#include <thread>
#include <utility>

namespace hlx::platform::linux_host {

namespace {

// How long a forced end waits for a host that is taking the terminal or giving it back, and how often it
// looks. (A timed lock would do it in one call, but the thread sanitizer cannot follow one.)
constexpr auto HOST_STEP_WAIT = std::chrono::milliseconds(200);
constexpr auto HOST_STEP_LOOK = std::chrono::milliseconds(5);

// Never destroyed: the full-screen host gives the terminal back from its own destructor at the end of
// the program, whichever static goes first.
std::mutex& ReleaseMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

bool LockWithin(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(HOST_STEP_LOOK);
  }
  return true;
}

// Guarded by ReleaseMutex().
std::function<void()>& GiveBack() {
  static auto* giveBack = new std::function<void()>;
  return *giveBack;
}

}  // namespace

std::unique_lock<std::mutex> TerminalRelease::Hold() { return std::unique_lock(ReleaseMutex()); }

void TerminalRelease::Set(std::function<void()> giveBack) { GiveBack() = std::move(giveBack); }

void TerminalRelease::Clear() { GiveBack() = nullptr; }

void TerminalRelease::GiveBackForForcedEnd() {
  std::unique_lock lock(ReleaseMutex(), std::defer_lock);
  if (!LockWithin(lock, HOST_STEP_WAIT)) return;
  if (GiveBack()) std::exchange(GiveBack(), nullptr)();
}

}  // namespace hlx::platform::linux_host
