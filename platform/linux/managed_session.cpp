/*
 * Wraps a Session so that logind, when there is one, holds inhibitors for a run and can carry out
 * the restart. Screen-saver calls, and restarts without a manager, go to `inner`. Inhibitor
 * descriptors stay in holds_ from HoldOffForRun until AllowShutdown closes the shutdown hold, or
 * until EndRun, which the destructor also runs, closes them all.
 */
#include "platform/linux/managed_session.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/linux/standard_error.h"
#include "platform/platform.h"
#include "platform/window_host.h"

namespace hlx::platform::linux_host {

namespace {
constexpr int EXIT_AFTER_RESTART_HANDED_OVER = 0;
}  // namespace

ManagedSession::ManagedSession(std::unique_ptr<SessionManager> manager, Session& inner, RestartBy restartBy,
                               bool managerMissing)
    : manager_(std::move(manager)), inner_(inner), restartBy_(restartBy), missingUntold_(managerMissing && !manager_) {}

void ManagedSession::UpdateBegins() {
  {
    std::lock_guard lock(mutex_);
    if (!missingUntold_) return;
    missingUntold_ = false;
  }
  // Printed outside the lock. Clearing the flag under the lock already keeps the line to one time.
  ReportOnStandardError(InUserLanguage(NO_SESSION_MANAGER_LINE));
}

ManagedSession::~ManagedSession() { EndRun(); }

void ManagedSession::HoldOffForRun(WindowRef, const std::string& why) {
  if (!manager_) return;
  std::lock_guard lock(mutex_);
  for (const char* what : {HOLD_SLEEP, HOLD_IDLE, HOLD_SHUTDOWN}) {
    // Kinds already held are skipped, so a later call asks again only for those logind refused
    // before.
    if (holds_.contains(what)) continue;
    const int descriptor = manager_->Inhibit(what, why);
    if (descriptor >= 0) holds_[what] = descriptor;
  }
}

void ManagedSession::Release(const std::string& what) {
  const auto found = holds_.find(what);
  if (found == holds_.end()) return;
  ::close(found->second);
  holds_.erase(found);
}

void ManagedSession::AllowShutdown() {
  std::lock_guard lock(mutex_);
  Release(HOLD_SHUTDOWN);
}

void ManagedSession::EndRun() {
  std::lock_guard lock(mutex_);
  while (!holds_.empty()) Release(holds_.begin()->first);
}

// Once the manager has the request, the computer goes down on its own; nothing is left to do here, so the
// program ends as the restart would end it. A refused request leaves the restart to the user.
void ManagedSession::RequestRestart(RestartKind kind) {
  // The inner session restarts when it is chosen, when there is no manager, or when logind refuses
  // the Reboot call.
  if (restartBy_ == RestartBy::InnerSession || !manager_ || !manager_->Reboot()) return inner_.RequestRestart(kind);
  ReportOnStandardError(RESTART_HANDED_OVER_LINE);
  if (WindowHost* host = Seams().host) host->PostQuit(EXIT_AFTER_RESTART_HANDED_OVER);
}

ConfiguredSessionManager ConnectConfiguredSessionManager(bool systemBusAllowed) {
  const char* named = std::getenv(SESSION_MANAGER_BUS_VARIABLE);
  if (named == nullptr && !systemBusAllowed) return {};
  ConfiguredSessionManager configured;
  // ConnectSessionManager is null where the program was built without a manager, and that counts
  // as missing.
  if (ConnectSessionManager != nullptr) configured.manager = ConnectSessionManager(named == nullptr ? std::string() : named);
  configured.missing = !configured.manager;
  return configured;
}

}  // namespace hlx::platform::linux_host
