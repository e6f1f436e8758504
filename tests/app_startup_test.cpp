// Start-up: the instance guard, bringing the running copy forward, and the choice of mode.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/updater_app.h"
#include "platform/fake/fake_named_objects.h"
#include "platform/platform.h"

namespace hlx {
namespace {

using platform::fake::FakeNamedObjects;
using platform::fake::NamedObjectRegistry;

// The window the first copy publishes; tests look for this value in the mapping and among the
// windows brought forward.
constexpr platform::WindowRef FIRST_COPY_WINDOW = 0x1234;
// What the recording message loop returns, and so the exit code of an automatic-mode run.
constexpr int AUTOMATIC_QUIT_CODE = 0;

// Records what the application asks of its modes; the "dialogs" publish a window like the real ones.
class RecordingModes final : public AppModes {
 public:
  // Every mode call appends its name to calls, so a test can check both which modes ran and their
  // order.
  explicit RecordingModes(NamedObjectRegistry& registry) : registry_(registry) {}

  // Registers the window in the shared registry before returning it, so it exists as a real
  // dialog's would when another copy looks for it.
  platform::WindowRef CreateAutomaticDialog(CUpdaterApp&) override {
    calls.push_back("create automatic");
    AddWindow();
    return window;
  }
  void HideWindow(platform::WindowRef) override { calls.push_back("hide"); }
  void RunInteractiveDialog(CUpdaterApp& app) override {
    calls.push_back("run interactive");
    AddWindow();
    // Publishes before running the hook, so a second copy started from duringInteractive finds the
    // window already in the mapping.
    app.PublishMainWindow(window);
    if (duringInteractive) duringInteractive();
  }
  int RunMessageLoop() override {
    calls.push_back("message loop");
    return AUTOMATIC_QUIT_CODE;
  }

  platform::WindowRef window = FIRST_COPY_WINDOW;
  std::vector<std::string> calls;
  std::function<void()> duringInteractive;

 private:
  // The registry is shared by every simulated process, so its window set is changed only under its
  // mutex.
  void AddWindow() {
    std::lock_guard lock(registry_.mutex);
    registry_.windows.insert(window);
  }
  NamedObjectRegistry& registry_;
};

// One simulated process: its own named-object view and its own modes.
struct Process {
  // Both processes take the same registry, which stands for the system-wide named objects. named
  // is declared before seams, so it is built before Seams takes its address.
  explicit Process(const std::shared_ptr<NamedObjectRegistry>& registry)
      : named(registry), modes(*registry), seams(Seams(named)) {}
  static platform::Platform Seams(FakeNamedObjects& named) {
    platform::Platform p;
    p.namedObjects = &named;
    return p;
  }
  // The scoped seams stay installed for the whole life of the app, so its instance guard uses this
  // process's named-object view.
  int Start(const std::string& commandLine) {
    platform::ScopedSeams scoped(seams);
    CUpdaterApp app(modes, commandLine);
    return app.Run();
  }
  FakeNamedObjects named;
  RecordingModes modes;
  platform::Platform seams;
};

class StartupTest : public ::testing::Test {
 protected:
  std::shared_ptr<NamedObjectRegistry> registry = std::make_shared<NamedObjectRegistry>();
};

struct CommandLineCase {
  const char* commandLine;
  bool automatic;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// The streamed command line names the failing case in the test output.
TEST_P(CommandLineTest, ChoosesModeFromTheSwitch) {
  EXPECT_EQ(IsAutomaticModeCommandLine(GetParam().commandLine), GetParam().automatic) << GetParam().commandLine;
}

// These cases show that only a lower-case /au or a longer word starting with it counts, and only
// after a blank, even one inside the program path. Upper case, a dash, no blank before it, a blank
// inside, a line that is only /au, and an empty line all give interactive mode.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(CommandLineCase{"uphlxqv40ze_gui /au", true}, CommandLineCase{"uphlxqv40ze_gui /auto", true},
                      CommandLineCase{"uphlxqv40ze_gui /au=x", true}, CommandLineCase{"a /b /au", true},
                      CommandLineCase{"/opt/x /au/uphlxqv40ze_gui", true},  // the program path is scanned too
                      CommandLineCase{"uphlxqv40ze_gui /AU", false}, CommandLineCase{"uphlxqv40ze_gui -au", false},
                      CommandLineCase{"uphlxqv40ze_gui/au", false}, CommandLineCase{"/au", false},
                      CommandLineCase{"uphlxqv40ze_gui  /a u", false}, CommandLineCase{"", false}));

// With two arguments the joined line ends in " /au", which the mode check accepts.
TEST(CommandLine, JoinsProgramPathAndArgumentsWithSingleBlanks) {
  const char* argv[] = {"/usr/bin/uphlxqv40ze_gui", "/au", "x"};
  EXPECT_EQ(platform::JoinArguments(3, argv), "/usr/bin/uphlxqv40ze_gui /au x");
  EXPECT_TRUE(IsAutomaticModeCommandLine(platform::JoinArguments(2, argv)));
}

// Checks only length and byte-for-byte equality: the name is 18 bytes, ten non-ASCII bytes
// followed by eight ASCII characters.
TEST(InstanceMappingName, IsTheCodePage932KatakanaFollowedByEightAsciiCharacters) {
  const std::string name = INSTANCE_MAPPING_NAME;
  const std::string expected = "\x83\x94\x83\x48\x83\x8B\x83\x5E\x83\x6C"
                               "CBC1BDS1";
  EXPECT_EQ(name.size(), 18u);
  EXPECT_EQ(name, expected);
}

// Automatic mode creates the dialog, hides it and runs the loop in that order, and never runs the
// interactive dialog.
TEST_F(StartupTest, AutomaticModeCreatesHidesPublishesAndRunsTheLoop) {
  Process first(registry);
  EXPECT_EQ(first.Start("prog /au"), AUTOMATIC_QUIT_CODE);
  EXPECT_EQ(first.modes.calls, (std::vector<std::string>{"create automatic", "hide", "message loop"}));
}

// Interactive mode returns EXIT_INTERACTIVE_DONE without a message loop.
TEST_F(StartupTest, InteractiveModeRunsTheDialogAndEnds) {
  Process first(registry);
  EXPECT_EQ(first.Start("prog"), EXIT_INTERACTIVE_DONE);
  EXPECT_EQ(first.modes.calls, (std::vector<std::string>{"run interactive"}));
}

// The second start runs inside the first copy's interactive dialog, while the first still holds
// the mapping. The second copy must refuse, make no mode call and bring exactly the first copy's
// window forward.
TEST_F(StartupTest, SecondStartBringsTheFirstCopysWindowForwardAndEndsSilently) {
  Process first(registry);
  Process second(registry);
  int secondCode = -1;
  first.modes.duringInteractive = [&] { secondCode = second.Start("prog /au"); };
  first.Start("prog");

  EXPECT_EQ(secondCode, EXIT_REFUSED_START);
  EXPECT_TRUE(second.modes.calls.empty());
  EXPECT_EQ(registry->broughtForward, (std::vector<platform::WindowRef>{FIRST_COPY_WINDOW}));
  // The refused copy lets go of the mapping at once; the first still holds it.
  EXPECT_TRUE(second.named.HeldSections().empty());
}

// With NO_WINDOW in the mapping, the second copy is still refused but brings nothing forward.
TEST_F(StartupTest, UnpublishedOrVanishedWindowIsNotBroughtForward) {
  Process first(registry);
  Process second(registry);
  int secondCode = -1;
  first.modes.window = platform::NO_WINDOW;  // the copy has not published anything yet
  first.modes.duringInteractive = [&] { secondCode = second.Start("prog"); };
  first.Start("prog");
  EXPECT_EQ(secondCode, EXIT_REFUSED_START);
  EXPECT_TRUE(registry->broughtForward.empty());
  EXPECT_TRUE(second.modes.calls.empty());
}

// Reads the mapping while the first copy is inside its dialog. The window sits as a 32-bit value
// in host byte order at offset 0, and the remaining six of the INSTANCE_MAPPING_SIZE bytes are
// zero.
TEST_F(StartupTest, PublishedWindowIsAtOffsetZeroAsThirtyTwoBits) {
  Process first(registry);
  first.modes.duringInteractive = [&] {
    const auto& bytes = registry->sections.at(INSTANCE_MAPPING_NAME).bytes;
    ASSERT_EQ(bytes.size(), INSTANCE_MAPPING_SIZE);
    std::uint32_t stored = 0;
    std::memcpy(&stored, bytes.data(), sizeof stored);
    EXPECT_EQ(stored, FIRST_COPY_WINDOW);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 4, bytes.end()), std::vector<unsigned char>(6, 0));
  };
  first.Start("prog");
}

// Once the first run ends, no section is left in the registry, so a later copy is not refused and
// takes the automatic path.
TEST_F(StartupTest, AfterExitInstanceANewStartSucceeds) {
  Process first(registry);
  first.Start("prog");
  EXPECT_TRUE(registry->sections.empty());
  Process later(registry);
  EXPECT_EQ(later.Start("prog /au"), AUTOMATIC_QUIT_CODE);
  EXPECT_EQ(later.modes.calls.front(), "create automatic");
}

// When the mapping cannot be created, the start is refused before any mode runs.
TEST_F(StartupTest, MappingThatCannotBeCreatedEndsWithRefusalAndNoDialog) {
  registry->failCreate = true;
  Process first(registry);
  EXPECT_EQ(first.Start("prog /au"), EXIT_REFUSED_START);
  EXPECT_TRUE(first.modes.calls.empty());
}

// A mapping whose view fails still counts as held, so the start goes on exactly as in the plain
// automatic case.
TEST_F(StartupTest, ViewThatCannotBeMappedStillLetsTheStartGoOn) {
  registry->failViews = true;
  Process first(registry);
  EXPECT_EQ(first.Start("prog /au"), AUTOMATIC_QUIT_CODE);
  EXPECT_EQ(first.modes.calls, (std::vector<std::string>{"create automatic", "hide", "message loop"}));
}

}  // namespace
}  // namespace hlx
