// Which of the system's power holds a run holds in each of its phases (the Windows session), and that
// each is given back once on every way a run ends.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/recording_power_holds.h"
#include "platform/fake/recording_session.h"
#include "platform/power_holds.h"

namespace hlx::platform {
namespace {

// DIALOG is only an id compared against what the recording holds report as the blocking window.
constexpr WindowRef DIALOG = 0x1234;
const std::string WHY = "please exit windows after closing this firmware updater";
// This is how the recording holds log a shutdown block that carries the reason.
const std::string BLOCK = "block shutdown: " + WHY;

struct PhaseCase {
  const char* name;
  std::function<void(Session&)> run;
  // This is the exact sequence the recording power holds must log for the phase.
  std::vector<std::string> holds;  // the system's holds, in order
};

// gtest prints each parameter by its name instead of by its bytes.
void PrintTo(const PhaseCase& c, std::ostream* out) { *out << c.name; }

std::vector<PhaseCase> Phases() {
  return {
      {"NoRunHoldsNothing", [](Session& s) { s.EndRun(); }, {}},
      {"ClosedBeforeAnyUpdate",
       [](Session& s) {
         // A run with a window takes the awake hold and the shutdown block. Ending it gives both
         // back, the block before the awake hold.
         s.HoldOffForRun(DIALOG, WHY);
         s.EndRun();
       },
       {"awake", BLOCK, "unblock shutdown", "may sleep"}},
      {"SuccessLetsShutdownThroughButStaysAwakeToTheEnd",
       [](Session& s) {
         s.HoldOffForRun(DIALOG, WHY);
         // AllowShutdown lifts the block ("unblock shutdown") but keeps the awake hold until
         // EndRun.
         s.AllowShutdown();
         s.EndRun();
       },
       {"awake", BLOCK, "unblock shutdown", "may sleep"}},
      {"RepeatedCallsHoldAndGiveBackOnce",
       [](Session& s) {
         s.HoldOffForRun(DIALOG, WHY);
         s.HoldOffForRun(DIALOG, WHY);
         s.AllowShutdown();
         s.AllowShutdown();
         // Repeated holds, releases and ends after the first log nothing more.
         s.EndRun();
         s.EndRun();
       },
       {"awake", BLOCK, "unblock shutdown", "may sleep"}},
      {"AWindowlessRunIsOnlyKeptAwake",
       [](Session& s) {
         // With no window there is nothing to block shutdown against, so only the awake hold is
         // taken and given back.
         s.HoldOffForRun(NO_WINDOW, WHY);
         s.EndRun();
       },
       {"awake", "may sleep"}},
      {"ASecondRunHoldsAgain",
       [](Session& s) {
         s.HoldOffForRun(DIALOG, WHY);
         s.EndRun();
         s.HoldOffForRun(DIALOG, WHY);
         // After EndRun a new run takes both holds again.
         s.EndRun();
       },
       {"awake", BLOCK, "unblock shutdown", "may sleep", "awake", BLOCK, "unblock shutdown", "may sleep"}},
      {"EndingTheSessionGivesBackWhatTheRunHeld", [](Session& s) { s.HoldOffForRun(DIALOG, WHY); },
       {"awake", BLOCK, "unblock shutdown", "may sleep"}},
  };
}

class HeldSessionPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(HeldSessionPhaseTest, HoldsEachHoldForItsPhaseAndGivesItBackOnce) {
  fake::RecordingPowerHolds holds;
  fake::RecordingSession inner;
  {
    // The session lives in its own block, so its destructor has run before the checks. The case
    // without EndRun relies on that destructor to give the holds back.
    HeldSession session(holds, inner);
    GetParam().run(session);
  }
  EXPECT_EQ(holds.Calls(), GetParam().holds);
  EXPECT_FALSE(holds.Awake());
  EXPECT_EQ(holds.BlockingWindow(), NO_WINDOW);
  // Holds never reach the inner session.
  EXPECT_TRUE(inner.Calls().empty()) << "the holds are the held session's own";
}

INSTANTIATE_TEST_SUITE_P(Phases, HeldSessionPhaseTest, ::testing::ValuesIn(Phases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HeldSession, ReasonStandsAgainstTheDialogFromSetUpToSuccessAndTheSystemStaysAwakeToTheEnd) {
  fake::RecordingPowerHolds holds;
  fake::RecordingSession inner;
  HeldSession session(holds, inner);
  session.HoldOffForRun(DIALOG, WHY);
  EXPECT_TRUE(holds.Awake());
  // From the hold until AllowShutdown, the dialog is the window that blocks shutdown.
  EXPECT_EQ(holds.BlockingWindow(), DIALOG);
  session.AllowShutdown();
  EXPECT_TRUE(holds.Awake()) << "the restart that follows must not meet a sleeping system either";
  // Shutdown is unblocked but the system stays awake until EndRun.
  EXPECT_EQ(holds.BlockingWindow(), NO_WINDOW);
  session.EndRun();
  EXPECT_FALSE(holds.Awake());
}

// Windows XP has no shutdown reasons: the run is still kept awake, and nothing is given back that was
// never taken.
TEST(HeldSession, SystemWithoutShutdownReasonsIsStillKeptAwake) {
  fake::RecordingPowerHolds holds;
  // The recording holds now report that shutdown reasons do not work.
  holds.reasonsWork = false;
  fake::RecordingSession inner;
  HeldSession session(holds, inner);
  session.HoldOffForRun(DIALOG, WHY);
  session.AllowShutdown();
  session.EndRun();
  // The block is still tried, but since it did not take, AllowShutdown logs no "unblock shutdown";
  // only the awake hold is given back.
  EXPECT_EQ(holds.Calls(), (std::vector<std::string>{"awake", BLOCK, "may sleep"}));
}

TEST(HeldSession, ScreenSaverAndRestartAreTheInnerSessions) {
  fake::RecordingPowerHolds holds;
  fake::RecordingSession inner;
  HeldSession session(holds, inner);
  std::int32_t active = 0;
  EXPECT_TRUE(session.QueryScreenSaverActive(active));
  // The recording inner session reports the screen saver as active (1).
  EXPECT_EQ(active, 1);
  session.SetScreenSaverActive(false);
  session.RequestRestart(RestartKind::WithShutdownPrivilege);
  // Each call is passed to the inner session in order: query, saver off, then restart with
  // privilege.
  EXPECT_EQ(inner.Calls(), (std::vector<std::string>{"query", "saver off", "restart with privilege"}));
  EXPECT_TRUE(holds.Calls().empty());
}

}  // namespace
}  // namespace hlx::platform
