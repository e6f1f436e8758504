#pragma once
// The set-up that both dialogs make before they talk to the drive: the guard against another updater,
// the screen saver switched off for the run (the drive side is set up by drive/drive_access.h).

#include <cstdint>

namespace hlx {

class CDialogBase;

// Held by every updater of this maker while it runs; the name carries no model name.
inline constexpr char UPDATER_MUTEX_NAME[] = "TAVO_UPDATER_BY_VORTANE";
// Text and caption of the box that reports a failed screen-saver query.
inline constexpr char SCREEN_SAVER_QUERY_FAILED[] = "FALSE";

// True when another updater holds the mutex or this process cannot create it; otherwise this process
// creates it and holds it to its end.
bool AnotherUpdaterRuns();

// Switches the screen saver off for the run and back on at its end, if it was on.
class ScreenSaverSwitch {
 public:
  // Reads the switch (a failed query is reported in a box owned by `owner`) and turns the saver off.
  void TurnOffForRun(CDialogBase& owner);
  // Turns the saver back on if it was on; only once.
  void Restore();

  std::int32_t m_bSaverWasActive = 0;

 private:
  bool turnedOff_ = false;
};


}  // namespace hlx
