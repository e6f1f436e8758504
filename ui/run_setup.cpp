#include "ui/run_setup.h"

#include "platform/platform.h"
#include "platform/win_defs.h"
#include "ui/dialog_base.h"

namespace hlx {

namespace {
constexpr std::int32_t SAVER_ACTIVE = 1;
}  // namespace

bool AnotherUpdaterRuns() {
  platform::NamedObjects& named = *platform::Seams().namedObjects;
  if (named.MutexExists(UPDATER_MUTEX_NAME)) return true;
  // A copy that started at the same moment may have taken it since: without it, this one stays away
  // from the drive.
  return named.CreateOwnedMutex(UPDATER_MUTEX_NAME) == platform::NO_MUTEX;
}

void ScreenSaverSwitch::TurnOffForRun(CDialogBase& owner) {
  platform::Session& session = *platform::Seams().session;
  if (!session.QueryScreenSaverActive(m_bSaverWasActive))
    owner.ShowRawBox(SCREEN_SAVER_QUERY_FAILED, SCREEN_SAVER_QUERY_FAILED, win::MB_OK);
  if (m_bSaverWasActive == SAVER_ACTIVE) {
    session.SetScreenSaverActive(false);
    turnedOff_ = true;
  }
}

void ScreenSaverSwitch::Restore() {
  if (!turnedOff_) return;
  platform::Seams().session->SetScreenSaverActive(true);
  turnedOff_ = false;
}

}  // namespace hlx
