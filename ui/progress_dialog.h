#pragma once
// The progress indicator: on screen while the firmware is written. It counts the announced 46 seconds
// down, one step a second, moves its bar with each second, and then asks the user to wait until its
// owner closes it. The user cannot close it.

#include <cstdint>

#include "platform/clock.h"
#include "ui/dialog_base.h"

namespace hlx {

inline constexpr int ANNOUNCED_UPDATE_SECONDS = 46;
inline constexpr std::uintptr_t COUNTDOWN_TIMER_ID = 1;
inline constexpr platform::Milliseconds COUNTDOWN_PERIOD{1000};
inline constexpr int PROGRESS_STEP = 1;

class CDlgIndicater final : public CDialogBase {
 public:
  CDlgIndicater();
  ~CDlgIndicater() override;

  int RemainingSeconds() const { return m_nRemaining; }
  // The bytes of the image being written that the drive has accepted, where the host has room for them.
  void ShowBytesWritten(std::uint64_t written, std::uint64_t total);

 protected:
  bool OnInitDialog() override;
  bool OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;
  bool PreTranslateMessage(std::uint32_t message, std::uintptr_t wParam) override;

 private:
  void OnTick();
  int m_nRemaining = ANNOUNCED_UPDATE_SECONDS;
};

// The progress window that each owner created last; the window's destructor clears both. Used on the
// user-interface thread only.
extern CDlgIndicater* MainIndicator;
extern CDlgIndicater* AutoIndicator;

}  // namespace hlx
