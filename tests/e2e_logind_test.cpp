// The program and the system's session manager (a mocked logind on a private bus): sleep, idle actions
// and shutdown are held off while a mode dialog runs, shutdown is welcome again once the firmware is
// written, nothing is held after the end, the simulation never asks for a restart, the real session asks
// for exactly one (letting logind ask the user), and without a bus the program says so once and goes on.

#include <chrono>

#include "platform/fake/recording_session.h"
#include "platform/system_facts.h"
#include "resources/texts.h"
#include "platform/linux/managed_session.h"
#include "tests/e2e_terminal_program.h"
#include "tests/mock_logind.h"

namespace hlx::e2e {
namespace {

using platform::linux_host::HOLD_IDLE;
using platform::linux_host::HOLD_SHUTDOWN;
using platform::linux_host::HOLD_SLEEP;

constexpr char WHO[] = "uphlxqv40ze_gui";
const std::vector<std::string> WHOLE_RUN{HOLD_IDLE, HOLD_SHUTDOWN, HOLD_SLEEP};
const std::vector<std::string> AFTER_SUCCESS{HOLD_IDLE, HOLD_SLEEP};
const std::vector<std::string> NOTHING{};

class LogindTest : public ProgramTest {
 protected:
  void SetUp() override {
    // A missing helper fails the test at once and names the package: these rows are part of the suite.
    for (const std::string& missing : {MissingHelper(DBUS_DAEMON), MissingDbusmock()}) ASSERT_TRUE(missing.empty()) << missing;
    logind.emplace(dir);
    ASSERT_TRUE(logind->Ready()) << "the mocked logind did not come up (see " << (dir / "logind.log") << ")";
    WriteSampleImages();
  }
  std::string BusVariable() const { return std::string(platform::linux_host::SESSION_MANAGER_BUS_VARIABLE) + "=" + logind->Address(); }

  std::optional<MockLogind> logind;
};

struct LocaleCase {
  const char* name;
  const char* locale;
  std::uint16_t language;  // of the refusal text that logind shows
};

class LogindLocaleTest : public LogindTest, public ::testing::WithParamInterface<LocaleCase> {};

// The reason logind shows is the updater's shutdown refusal text in the user's language.
TEST_P(LogindLocaleTest, AutomaticRunHoldsSleepIdleAndShutdownWithTheRefusalTextUntilItsEnd) {
  WriteDrives(WithKeys(ONE_DRIVE, HoldingFault(R"("op": "3b", "buffer": "f0", "nth": 10)")));
  ProgramProcess::Launch launch = AutomaticMode();
  launch.environment = {{platform::linux_host::SESSION_MANAGER_BUS_VARIABLE, logind->Address()},
                        {"LC_ALL", GetParam().locale}};
  ProgramProcess program(dir, launch);
  ASSERT_TRUE(WaitUntilHeld(program)) << ReadFile(dir / "stderr.txt");

  const std::string why = LoadText(IDS_EXIT_WINDOWS_LATER, GetParam().language);
  const std::vector<HeldInhibitor> held = logind->Inhibitors();
  ASSERT_EQ(held.size(), 3u);
  for (std::size_t i = 0; i < held.size(); ++i)
    EXPECT_EQ(held[i], (HeldInhibitor{WHOLE_RUN[i], WHO, why, "block"}));
  ReleaseHold();
  const int status = program.Wait(PROGRAM_RUN_LIMIT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "stderr.txt");
  EXPECT_EQ(logind->WaitForHeld(NOTHING), NOTHING);
  EXPECT_TRUE(logind->Calls("Reboot").empty()) << "the simulation never restarts anything";
}

INSTANTIATE_TEST_SUITE_P(Locales, LogindLocaleTest,
                         ::testing::Values(LocaleCase{"English", "en_US.UTF-8", platform::LANG_ID_ENGLISH_US},
                                           LocaleCase{"Japanese", "ja_JP.UTF-8", platform::LANG_ID_JAPANESE}),
                         [](const auto& param) { return std::string(param.param.name); });

// Before the warning is answered nothing is held; a failed update keeps everything held; after success
// shutdown is allowed again while the restart box waits; after the end nothing is held.
TEST_F(LogindTest, InteractiveRunHoldsEachPhaseAsItShould) {
  WriteDrives(WithKeys(ONE_DRIVE, R"("faults": [{"op": "3b", "buffer": "f0", "nth": 10, "sense": "04-44-00"}])"));
  TerminalProgram program(dir, "", BusVariable());
  ASSERT_TRUE(program.WaitFor("[y]es / [n]o: ")) << program.Screen();
  EXPECT_EQ(logind->WaitForHeld(NOTHING), NOTHING) << "before the run";
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("1.00  -->  1.03")) << "the decision made" << program.Screen();
  EXPECT_EQ(logind->WaitForHeld(WHOLE_RUN), WHOLE_RUN) << "the dialog runs";
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("press Enter")) << "the command error" << program.Screen();
  program.Type("");
  ASSERT_TRUE(program.WaitFor("press Enter")) << "the failed update" << program.Screen();
  EXPECT_EQ(logind->WaitForHeld(WHOLE_RUN), WHOLE_RUN) << "after a failure";
  program.Type("");
  ASSERT_TRUE(program.WaitFor("[u] update")) << program.Screen();
  program.Type("u");
  ASSERT_TRUE(program.WaitFor("restart PC.")) << program.Screen();
  EXPECT_EQ(logind->WaitForHeld(AFTER_SUCCESS), AFTER_SUCCESS) << "after success";
  program.Type("");
  EXPECT_EQ(program.ExitCode(), 0) << program.Screen();
  EXPECT_EQ(logind->WaitForHeld(NOTHING), NOTHING) << "after the end";
  EXPECT_TRUE(logind->Calls("Reboot").empty()) << "the simulation never restarts anything";
}

// The real session hands the restart to logind once, with interactive authorisation; the simulation's
// session never does, whatever manager it has.
TEST_F(LogindTest, OnlyTheRealSessionAsksLogindToRestartAndOnlyOnce) {
  using platform::linux_host::ManagedSession;
  using platform::linux_host::RestartBy;
  for (const RestartBy restartBy : {RestartBy::InnerSession, RestartBy::SessionManager}) {
    platform::fake::RecordingSession inner;
    ManagedSession session(platform::linux_host::ConnectSessionManager(logind->Address()), inner, restartBy);
    session.RequestRestart(platform::RestartKind::WithShutdownPrivilege);
    const bool byManager = restartBy == RestartBy::SessionManager;
    EXPECT_EQ(inner.Calls(), byManager ? std::vector<std::string>{} : std::vector<std::string>{"restart with privilege"});
  }
  EXPECT_EQ(logind->Calls("Reboot"), std::vector<std::string>{"Reboot True"});
}

TEST_F(LogindTest, WithoutABusOneLineSaysSoAndTheUpdateStillWorks) {
  WriteDrives(ONE_DRIVE);
  ProgramProcess::Launch launch = AutomaticMode();
  launch.environment = {{platform::linux_host::SESSION_MANAGER_BUS_VARIABLE, "unix:path=" + (dir / "no-bus").string()}};
  ProgramProcess program(dir, launch);
  const int status = program.Wait(PROGRAM_RUN_LIMIT);
  const std::string errors = ReadFile(dir / "stderr.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
  const std::string line = std::string(platform::linux_host::NO_SESSION_MANAGER_LINE.english) + "\n";
  const auto first = errors.find(line);
  ASSERT_NE(first, std::string::npos) << errors;
  EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << "said once" << errors;
  EXPECT_EQ(ReadFile(dir / "received" / "main.bin"), ReadFile(dir / MAIN_IMAGE));
}

}  // namespace
}  // namespace hlx::e2e
