#pragma once
// Power holds that only record: what is held now, and every call in order.

#include <mutex>
#include <string>
#include <vector>

#include "platform/power_holds.h"

namespace hlx::platform::fake {

class RecordingPowerHolds final : public PowerHolds {
 public:
  void KeepSystemAwake(bool awake) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(awake ? "awake" : "may sleep");
    awake_ = awake;
  }
  bool BlockShutdown(WindowRef window, const std::string& why) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("block shutdown: " + why);
    lastBlockedWindow_ = window;
    if (!reasonsWork) return false;
    blockingWindow_ = window;
    return true;
  }
  void UnblockShutdown(WindowRef window) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("unblock shutdown");
    if (window == blockingWindow_) blockingWindow_ = NO_WINDOW;
  }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool Awake() const {
    std::lock_guard lock(mutex_);
    return awake_;
  }
  // The window whose shutdown reason the system shows now; NO_WINDOW when none.
  WindowRef BlockingWindow() const {
    std::lock_guard lock(mutex_);
    return blockingWindow_;
  }

  // The window that the last BlockShutdown named, whether or not it still blocks.
  WindowRef LastBlockedWindow() const {
    std::lock_guard lock(mutex_);
    return lastBlockedWindow_;
  }

  // False: the system has no shutdown reasons (Windows XP).
  bool reasonsWork = true;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  bool awake_ = false;
  WindowRef blockingWindow_ = NO_WINDOW;
  WindowRef lastBlockedWindow_ = NO_WINDOW;
};

}  // namespace hlx::platform::fake
