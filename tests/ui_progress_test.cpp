// The progress indicator: its countdown in both format families, its bar, and that the user cannot close it.

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_system_facts.h"
#include "platform/fake/headless_host.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "ui/progress_dialog.h"

namespace hlx {
namespace {

// The non-Japanese code page used for the western countdown format.
constexpr unsigned OEM_US = 437;

class ProgressTest : public ::testing::Test {
 protected:
  // seams_ is declared after clock, facts and host, so those members exist when Seams() takes
  // their addresses; moving it above them would hand out pointers to unconstructed objects.
  ProgressTest() : seams_(Seams()) {}
  platform::Platform Seams() {
    platform::Platform p;
    p.clock = &clock;
    p.facts = &facts;
    p.host = &host;
    return p;
  }
  // EXPECT rather than ASSERT, so a failed creation is reported and the caller still gets the
  // window reference.
  platform::WindowRef Open(CDlgIndicater& dialog) {
    EXPECT_TRUE(dialog.CreateModeless());
    host.ShowWindow(dialog.Window(), win::SW_SHOW);
    return dialog.Window();
  }
  // The facts are set before the dialog is built, and each call builds a fresh dialog. One test
  // can therefore compare both format families, e.g. 1 tick gives "45 seconds" or "残り45秒".
  std::string CountdownAfter(int ticks, unsigned oemCodePage, std::uint16_t language) {
    facts.oemCodePage = oemCodePage;
    facts.language = language;
    CDlgIndicater dialog;
    const auto window = Open(dialog);
    host.FireTimers(window, ticks);
    return host.Window(window).texts[IDC_COUNTDOWN];
  }

  platform::fake::VirtualClock clock;
  platform::fake::FakeSystemFacts facts;
  platform::fake::HeadlessHost host{&clock};

 private:
  platform::ScopedSeams seams_;
};

// One row of the countdown table: the tick count and the expected text in each format family.
struct TickCase {
  int ticks;
  const char* western;
  const char* japanese;
};

class CountdownTest : public ProgressTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(CountdownTest, ShowsTheRemainingSecondsThenAsksToWait) {
  const TickCase& c = GetParam();
  EXPECT_EQ(CountdownAfter(c.ticks, OEM_US, platform::LANG_ID_ENGLISH_US), c.western) << c.ticks;
  EXPECT_EQ(CountdownAfter(c.ticks, platform::OEM_CODE_PAGE_JAPANESE, platform::LANG_ID_JAPANESE), c.japanese) << c.ticks;
}

// The template starts at 46 and each tick takes one second off, so 44 ticks leave 2 and 46 leave
// 0. From 47 ticks on, the wait text replaces the count.
INSTANTIATE_TEST_SUITE_P(Ticks, CountdownTest,
                         ::testing::Values(TickCase{0, "46 seconds", "残り46秒"},  // the template's own text
                                           TickCase{1, "45 seconds", "残り45秒"}, TickCase{44, "2 seconds", "残り2秒"},
                                           TickCase{45, "1 second", "残り1秒"}, TickCase{46, "0 second", "残り0秒"},
                                           TickCase{47, "please wait a second.", "もうしばらくお待ちください。"},
                                           TickCase{60, "please wait a second.", "もうしばらくお待ちください。"}));

// Mixed settings separate the two inputs: the code page alone picks the count's format, and the
// language alone picks the wait text.
TEST_F(ProgressTest, CountdownFollowsTheCodePageAndTheWaitTextTheLanguage) {
  EXPECT_EQ(CountdownAfter(1, OEM_US, platform::LANG_ID_JAPANESE), "45 seconds");
  EXPECT_EQ(CountdownAfter(1, platform::OEM_CODE_PAGE_JAPANESE, platform::LANG_ID_ENGLISH_US), "残り45秒");
  EXPECT_EQ(CountdownAfter(47, platform::OEM_CODE_PAGE_JAPANESE, platform::LANG_ID_ENGLISH_US), "please wait a second.");
}

// The bar's range is 0 to ANNOUNCED_UPDATE_SECONDS. After 56 ticks it stays at 46 while
// RemainingSeconds keeps falling to 46 − 56 = −10.
TEST_F(ProgressTest, BarRunsFromZeroToFortySixAndStaysFull) {
  CDlgIndicater dialog;
  const auto window = Open(dialog);
  EXPECT_EQ(host.Window(window).progressLow, 0);
  EXPECT_EQ(host.Window(window).progressHigh, ANNOUNCED_UPDATE_SECONDS);
  EXPECT_EQ(host.Window(window).progressPosition, 0);
  host.FireTimers(window, 45);
  EXPECT_EQ(host.Window(window).progressPosition, 45);
  host.FireTimers(window, 1);
  EXPECT_EQ(host.Window(window).progressPosition, 46);
  const auto before = clock.NowMs();
  host.FireTimers(window, 10);
  EXPECT_EQ(host.Window(window).progressPosition, 46);
  EXPECT_EQ(dialog.RemainingSeconds(), -10);
  EXPECT_EQ(clock.NowMs() - before, 10'000u);  // one tick a second
}

// "43 seconds" after 3 ticks shows that Escape and the close button neither reset nor ended the
// countdown. Only the posted SC_CLOSE, once pumped, hides the window.
TEST_F(ProgressTest, EscapeAndTheCloseButtonChangeNothingButTheOwnersCloseRequestDoes) {
  CDlgIndicater dialog;
  const auto window = Open(dialog);
  host.FireTimers(window, 3);
  host.PressEscape(window);
  host.ClickClose(window);
  EXPECT_TRUE(host.Window(window).visible);
  EXPECT_FALSE(host.Window(window).systemCloseEnabled);
  EXPECT_EQ(host.Window(window).texts[IDC_COUNTDOWN], "43 seconds");

  host.PostToWindow(window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
  host.PumpPending();
  EXPECT_FALSE(host.Window(window).visible);
}

// Both globals point at the dialog inside the block, so its destructor must leave neither
// dangling.
TEST_F(ProgressTest, DestructionClearsBothOwnersReferences) {
  {
    CDlgIndicater dialog;
    MainIndicator = &dialog;
    AutoIndicator = &dialog;
  }
  EXPECT_EQ(MainIndicator, nullptr);
  EXPECT_EQ(AutoIndicator, nullptr);
}

}  // namespace
}  // namespace hlx
