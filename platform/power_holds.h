#pragma once
// The holds that keep a computer on while an updater runs, where the system offers them to a program
// rather than to a session manager (Windows): the system kept awake, and a reason shown against a
// shutdown. HeldSession decides which hold is held in which phase of a run; PowerHolds carries each out
// (platform/win32, and the tests' recording double).

#include <mutex>
#include <string>

#include "platform/handles.h"
#include "platform/session.h"

namespace hlx::platform {

class PowerHolds {
 public:
  virtual ~PowerHolds() = default;
  // Keeps the system from sleeping (the display may still turn off), or lets it sleep again.
  virtual void KeepSystemAwake(bool awake) = 0;
  // Tells the system why `window` refuses a shutdown; false when the system cannot take a reason
  // (a system older than the call) or refuses it.
  virtual bool BlockShutdown(WindowRef window, const std::string& why) = 0;
  // Takes the reason of `window` back.
  virtual void UnblockShutdown(WindowRef window) = 0;
};

// A session whose run is held by `holds`: awake from HoldOffForRun to EndRun, the shutdown reason from
// HoldOffForRun to AllowShutdown (or EndRun, whichever comes first). Each hold is taken once and given
// back once, whatever the order of the calls; the destructor gives back what is still held. The
// screen-saver switch and the restart are `inner`'s.
class HeldSession final : public Session {
 public:
  HeldSession(PowerHolds& holds, Session& inner) : holds_(holds), inner_(inner) {}
  ~HeldSession() override { EndRun(); }
  HeldSession(const HeldSession&) = delete;
  HeldSession& operator=(const HeldSession&) = delete;

  bool QueryScreenSaverActive(std::int32_t& active) override { return inner_.QueryScreenSaverActive(active); }
  void SetScreenSaverActive(bool active) override { inner_.SetScreenSaverActive(active); }
  void RequestRestart(RestartKind kind) override { inner_.RequestRestart(kind); }
  void UpdateBegins() override { inner_.UpdateBegins(); }
  void HoldOffForRun(WindowRef window, const std::string& why) override;
  void AllowShutdown() override;
  void EndRun() override;

 private:
  void ReleaseShutdownBlock();  // with mutex_ held

  PowerHolds& holds_;
  Session& inner_;
  std::mutex mutex_;
  bool awake_ = false;                    // guarded by mutex_
  WindowRef blockingWindow_ = NO_WINDOW;  // the window whose reason is shown; guarded by mutex_
};

}  // namespace hlx::platform
