/*
 * Stands in for the user session by appending a word for each call to calls_ under its mutex. It
 * keeps only the screen-saver flag and the last window named for hold-off.
 */
#pragma once
// A session that only records: the screen-saver switch and restart requests never reach the machine.

#include <mutex>
#include <string>
#include <vector>

#include "platform/session.h"

namespace hlx::platform::fake {

class RecordingSession final : public Session {
 public:
  // active is written even when queryWorks makes the query report failure.
  bool QueryScreenSaverActive(std::int32_t& active) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("query");
    active = saverActive;
    return queryWorks;
  }
  void SetScreenSaverActive(bool active) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(active ? "saver on" : "saver off");
    // The public saverActive holds the state that a later query reports, as 1 or 0.
    saverActive = active ? 1 : 0;
  }
  void RequestRestart(RestartKind kind) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(kind == RestartKind::Plain ? "restart" : "restart with privilege");
  }
  void HoldOffForRun(WindowRef window, const std::string& why) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("hold off: " + why);
    // Only the window is kept; the reason appears only in the call log.
    holdWindow_ = window;
  }
  void AllowShutdown() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("allow shutdown");
  }
  void EndRun() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("end run");
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The window that the last HoldOffForRun named.
  WindowRef HoldWindow() const {
    std::lock_guard lock(mutex_);
    return holdWindow_;
  }

  std::int32_t saverActive = 1;
  bool queryWorks = true;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  WindowRef holdWindow_ = NO_WINDOW;
};

}  // namespace hlx::platform::fake
