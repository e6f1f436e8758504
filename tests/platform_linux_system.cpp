// The Linux system facts, session and clock, and the native set of seams they form.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/linux/console_session.h"
#include "platform/linux/locale_system_facts.h"
#include "platform/linux/steady_clock.h"
#include "platform/platform.h"

namespace hlx::platform {
namespace {

// A null pointer stands for an unset variable, while an empty string is a set but empty one.
struct LocaleCase {
  const char* name;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  bool japanese;
};

class LocaleChoiceTest : public ::testing::TestWithParam<LocaleCase> {};

// The first non-empty value of LC_ALL, LC_MESSAGES and LANG is used. It counts as Japanese when it
// is exactly "ja" or starts with "ja_" or "ja."; "jam_JM" starts with "ja" but goes on with 'm',
// so it stays English.
TEST_P(LocaleChoiceTest, FirstSetVariableDecides) {
  const LocaleCase& c = GetParam();
  const LocaleChoice choice = ChooseFromLocale(c.lcAll, c.lcMessages, c.lang);
  EXPECT_EQ(choice.language, c.japanese ? LANG_ID_JAPANESE : LANG_ID_ENGLISH_US);
  EXPECT_EQ(choice.oemCodePage, c.japanese ? OEM_CODE_PAGE_JAPANESE : OEM_CODE_PAGE_US);
}

// The name lambda turns each case's name field into the test's name, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleChoiceTest,
    ::testing::Values(LocaleCase{"NothingSet", nullptr, nullptr, nullptr, false},
                      LocaleCase{"LangJapanese", nullptr, nullptr, "ja_JP.UTF-8", true},
                      LocaleCase{"BareJa", nullptr, nullptr, "ja", true},
                      LocaleCase{"JaWithCodeSet", nullptr, nullptr, "ja.eucJP", true},
                      LocaleCase{"EmptyValuesAreSkipped", "", "", "ja_JP.UTF-8", true},
                      LocaleCase{"LcAllOverridesLang", "C", nullptr, "ja_JP.UTF-8", false},
                      LocaleCase{"LcAllJapanese", "ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true},
                      LocaleCase{"LcMessagesOverridesLang", nullptr, "en_US.UTF-8", "ja_JP.UTF-8", false},
                      LocaleCase{"LcMessagesJapanese", nullptr, "ja_JP.UTF-8", "C", true},
                      LocaleCase{"AnotherLanguageStartingWithJa", nullptr, nullptr, "jam_JM", false},
                      LocaleCase{"NamesAreCaseSensitive", nullptr, nullptr, "JA_JP", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Sets or clears one environment variable for a test and puts the old value back afterwards.
class ScopedVariable {
 public:
  // The old value is copied into a string before setenv runs, because the pointer getenv returns
  // may be overwritten by a later setenv or unsetenv.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) previous_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that was unset before the test is removed again, not left set to an empty string.
  ~ScopedVariable() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(LocaleSystemFacts, ReadsTheProcessLocaleAndAlwaysRunsAsTheNtLine) {
  // LC_ALL is set before the facts object is made, so the Japanese answer comes from the variable
  // even if the facts read the environment at construction.
  const ScopedVariable lcAll("LC_ALL", "ja_JP.UTF-8");
  LocaleSystemFacts facts;
  EXPECT_EQ(facts.ResourceLanguage(), LANG_ID_JAPANESE);
  EXPECT_EQ(facts.OemCodePage(), OEM_CODE_PAGE_JAPANESE);
  // Whatever the locale, the platform id is always the NT one.
  EXPECT_EQ(facts.PlatformId(), VER_PLATFORM_WIN32_NT);
}

TEST(ConsoleSession, NeverRestartsButAsksTheUserOnStandardError) {
  ConsoleSession session;
  ::testing::internal::CaptureStderr();
  // No restart happens; the request is only the fixed RESTART_REQUEST_LINE on standard error,
  // which must match exactly.
  session.RequestRestart(RestartKind::WithShutdownPrivilege);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), RESTART_REQUEST_LINE);
}

TEST(ConsoleSession, ReportsNoScreenSaverToSwitchOff) {
  ConsoleSession session;
  // The value starts at 1, so the 0 afterwards shows the query wrote it.
  std::int32_t active = 1;
  EXPECT_TRUE(session.QueryScreenSaverActive(active));
  EXPECT_EQ(active, 0);
}

TEST(SteadyClock, WaitsEndAtOnceForARaisedSignalOrANoTimeOut) {
  SteadyClock clock;
  CompletionSignal signal;
  // A zero time-out on a signal that has not been raised returns false at once.
  EXPECT_FALSE(clock.WaitFor(signal, Milliseconds{0}));
  signal.Raise();
  // An already-raised signal returns true without using the 60-second time-out, so the test stays
  // fast.
  EXPECT_TRUE(clock.WaitFor(signal, Milliseconds{60000}));
  const std::uint64_t before = clock.NowMs();
  EXPECT_GE(clock.NowMs(), before);
}

TEST(NativeSeams, LinuxProvidesEverySeamButAspi) {
  // aspi is the one seam left null on Linux.
  const Platform seams = NativeSeams();
  EXPECT_NE(seams.clock, nullptr);
  EXPECT_NE(seams.volumes, nullptr);
  EXPECT_NE(seams.facts, nullptr);
  EXPECT_NE(seams.files, nullptr);
  EXPECT_NE(seams.namedObjects, nullptr);
  EXPECT_NE(seams.session, nullptr);
  EXPECT_EQ(seams.aspi, nullptr);
  // A second call returns the same files pointer, so the seams are made once per process.
  EXPECT_EQ(NativeSeams().files, seams.files) << "the native seams live once per process";
}

}  // namespace
}  // namespace hlx::platform
