#include "platform/power_holds.h"

namespace hlx::platform {

void HeldSession::HoldOffForRun(WindowRef window, const std::string& why) {
  std::lock_guard lock(mutex_);
  if (!awake_) {
    holds_.KeepSystemAwake(true);
    awake_ = true;
  }
  // A reason needs a window to stand against; a second run's set-up keeps the first reason.
  if (blockingWindow_ == NO_WINDOW && window != NO_WINDOW && holds_.BlockShutdown(window, why)) {
    blockingWindow_ = window;
  }
}

void HeldSession::AllowShutdown() {
  std::lock_guard lock(mutex_);
  ReleaseShutdownBlock();
}

void HeldSession::EndRun() {
  std::lock_guard lock(mutex_);
  ReleaseShutdownBlock();
  if (awake_) {
    holds_.KeepSystemAwake(false);
    awake_ = false;
  }
}

void HeldSession::ReleaseShutdownBlock() {
  if (blockingWindow_ == NO_WINDOW) return;
  holds_.UnblockShutdown(blockingWindow_);
  blockingWindow_ = NO_WINDOW;
}

}  // namespace hlx::platform
