// The interactive mode over the headless host: the main dialog from its warning to its end, with the
// boxes it shows, its control texts and states, the restart requests, the screen saver and the commands
// it sent; its state table; the choice of another drive.

#include <algorithm>
#include <functional>

#include "app/dialog_modes.h"
#include "app/updater_app.h"
#include "drive/drive_commands.h"
#include "platform/fake/recording_power_holds.h"
#include "platform/power_holds.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "tests/ui_auto_fixture.h"
#include "ui/progress_dialog.h"
#include "ui/run_setup.h"
#include "ui/updater_dialog.h"
#include "ui/updater_states.h"
#include "update/firmware_files.h"
#include "update/image_file.h"

namespace hlx::ui_test {
namespace {

using platform::WindowRef;
using sim::FailNth;
using State = CUpdaterDlg::State;
using Action = std::function<void(WindowRef)>;

constexpr sim::Sense HARDWARE_ERROR{0x04, 0x44, 0x00};

sim::DriveConfig DriveWith(const char* revision, const char* date, bool medium = false) {
  sim::DriveConfig config;
  config.revision = revision;
  config.date = date;
  config.medium = medium;
  return config;
}

CUpdaterDlg* TheDialog() { return dynamic_cast<CUpdaterDlg*>(MainDialog); }

class MainDialogFixture : public AutoModeFixture {
 public:
  // Runs the program without " /au". The user's actions run one by one whenever the dialog has nothing
  // to do (no message queued, no job running, or a job held by the drive); when none is left the run
  // ends where it stands, as a user would leave it. Returns the program's exit code.
  int RunInteractive(std::vector<Action> actions = {}) {
    std::size_t next = 0;
    bool heldByDrive = false;
    host.SetIdleHandler([&] {
      CUpdaterDlg* dialog = TheDialog();
      if (dialog && dialog->JobRunning() && !heldByDrive) {
        heldByDrive = !dialog->WaitForJobs(PREVIOUS_JOB_WAIT);
        return true;
      }
      heldByDrive = false;
      if (next == actions.size()) return false;
      const auto windows = host.WindowsWithTemplate(IDD_UPDATER);
      actions[next++](windows.front());
      return true;
    });
    DialogModes modes;
    CUpdaterApp app(modes, "uphlxqv40ze_gui");
    return app.Run();
  }

  WindowRef Main() const { return host.WindowsWithTemplate(IDD_UPDATER).front(); }
  std::string Text(int control) const {
    const auto texts = host.Window(Main()).texts;
    const auto found = texts.find(control);
    return found == texts.end() ? std::string{} : found->second;
  }
  // Whether the dialog ended by itself (rather than being left open by the user's script).
  bool DialogClosed() const { return !host.ModalRunStalled(); }
  bool TraceHas(const std::string& prefix) {
    const auto lines = world.Trace().Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }
  // After an update that the drive did not take: its version and the one written named, the controls
  // back, and the drive's identity read the last command it got.
  void ExpectFailedUpdateNaming(const std::string& driveVersion) {
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, "The drive did not take the new firmware.\r\nThe drive reports version " + driveVersion +
                                 "; the version written is 1.03 10/01/29.");
    for (int control : {int{IDC_UPDATE}, win::IDCANCEL, int{IDC_DRIVE_LIST}})
      EXPECT_TRUE(host.IsControlEnabled(Main(), control)) << control;
    EXPECT_TRUE(host.Window(Main()).systemCloseEnabled);
    EXPECT_EQ(world.Trace().Lines().back(), "E 12 00 00 00 fe 00 00 00 00 00 00 00 in 254 ok 00-00-00");
  }
  void AnswerWarningWith(int answer) {
    host.AnswerBoxesWith([answer](const platform::fake::RecordedBox& box) {
      return box.text == LoadText(IDS_WARNING) ? answer : platform::fake::DefaultButton(box.type);
    });
  }
};

struct Texts {
  std::string identity;
  std::string current;
  std::string following;
};
const Texts NO_TEXTS{};
const Texts OFFERED{"VORTANE BD-ROM  ", "1.00", "1.03"};

struct InteractiveCase {
  const char* name;
  std::function<void(MainDialogFixture&)> arrange;
  int pressesOfUpdate;  // how often the user presses Update once the dialog is ready
  std::vector<int> boxes;
  Texts texts;
  bool closedByItself;
  std::vector<std::string> session;  // screen saver, the run's holds and restart, in order
  std::function<void(MainDialogFixture&)> checkMore;
};

void PrintTo(const InteractiveCase& c, std::ostream* out) { *out << c.name; }

// The run is held from its set-up to its end; shutdown is allowed again once the firmware is written, before
// the restart is asked for (the updater's own hold would refuse it otherwise).
const std::string HELD = "hold off: please exit windows after closing this firmware updater";
const std::vector<std::string> SAVER_ONLY{"query", "saver off", HELD, "saver on", "end run"};
const std::vector<std::string> RESTARTED{"query", "saver off", HELD, "allow shutdown", "restart with privilege", "saver on",
                                         "end run"};

std::vector<InteractiveCase> Outcomes() {
  auto oneDrive = [](MainDialogFixture& f) {
    f.WriteImages();
    f.world.AddVolumeDrive('E');
  };
  auto nothingSent = [](MainDialogFixture& f) { EXPECT_TRUE(f.world.Trace().Lines().empty()); };
  return {
      {"NoAtTheWarningTouchesNothing",
       [&](MainDialogFixture& f) {
         oneDrive(f);
         f.AnswerWarningWith(win::IDNO);
       },
       0, {IDS_WARNING}, NO_TEXTS, true, {},
       [&](MainDialogFixture& f) {
         nothingSent(f);
         EXPECT_FALSE(f.registry->mutexes.count(UPDATER_MUTEX_NAME)) << "the mutex is not taken";
       }},
      {"AnotherUpdaterHoldsTheMutex",
       [&](MainDialogFixture& f) {
         oneDrive(f);
         f.registry->mutexes.insert(UPDATER_MUTEX_NAME);
       },
       0, {IDS_WARNING}, NO_TEXTS, true, {}, nothingSent},
      {"NoDriveThenOneAfterTheRetry",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E').AddFault(FailNth(OP_READ_BUFFER, 1, sim::SENSE_NOT_READY_OFFLINE, BUFFER_DRIVE_INFO));
       },
       0, {IDS_WARNING}, OFFERED, false, SAVER_ONLY,
       [](MainDialogFixture& f) { EXPECT_GE(f.clock.SleptMs(), 3500u); }},
      {"NoDriveAfterTheRetry", [](MainDialogFixture& f) { f.WriteImages(); }, 0, {IDS_WARNING, IDS_TARGET_NOT_FOUND},
       NO_TEXTS, true, SAVER_ONLY, nullptr},
      {"TwoDrivesAreListedAndTheFirstIsExamined",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E');
         f.world.AddVolumeDrive('F', DriveWith("1.02", "09/12/01"));
       },
       0, {IDS_WARNING}, OFFERED, false, SAVER_ONLY,
       [](MainDialogFixture& f) {
         const auto window = f.host.Window(f.Main());
         ASSERT_EQ(window.lists.at(IDC_DRIVE_LIST).size(), 2u);
         EXPECT_EQ(window.lists.at(IDC_DRIVE_LIST)[0].substr(0, 3), "E: ");
         EXPECT_EQ(window.lists.at(IDC_DRIVE_LIST)[1].substr(0, 3), "F: ");
         EXPECT_EQ(window.Selection(IDC_DRIVE_LIST), 0);
       }},
      {"MainImageMissing", [](MainDialogFixture& f) { f.world.AddVolumeDrive('E'); }, 0,
       {IDS_WARNING, IDS_FILE_NOT_FOUND}, NO_TEXTS, true, SAVER_ONLY,
       [](MainDialogFixture& f) {
         const std::string text = f.host.Boxes().back().text;
         EXPECT_EQ(text, LoadText(IDS_FILE_NOT_FOUND) + "\r\n" + f.ImagePath(tools::SampleImageKind::Main));
         EXPECT_EQ(f.host.Boxes().back().type, win::MB_ICONINFORMATION);
       }},
      {"NotNewerByVersion",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E', DriveWith("1.10", "09/12/01"));
       },
       0, {IDS_WARNING, IDS_UPDATE_UNNECESSARY}, NO_TEXTS, true, SAVER_ONLY, nullptr},
      {"NotNewerByDate",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E', DriveWith("1.03", "10/01/29"));
       },
       0, {IDS_WARNING, IDS_UPDATE_UNNECESSARY}, NO_TEXTS, true, SAVER_ONLY, nullptr},
      {"EqualVersionAndLaterDateIsOffered",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E', DriveWith("1.03", "10/01/28"));
       },
       0, {IDS_WARNING}, {"VORTANE BD-ROM  ", "1.03", "1.03"}, false, SAVER_ONLY, nullptr},
      {"BlankRevisionGetsNoDiscCheck",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E', DriveWith("0000", "09/12/01", true));
       },
       0, {IDS_WARNING}, {"VORTANE BD-ROM  ", "0000", "1.03"}, false, SAVER_ONLY,
       [](MainDialogFixture& f) { EXPECT_FALSE(f.TraceHas("E 51")) << "no READ DISC INFORMATION"; }},
      {"DiscInTheDriveIsWarnedAbout",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E', DriveWith("1.00", "09/12/01", true));
       },
       0, {IDS_WARNING, IDS_DISC_IN_DRIVE}, OFFERED, false, SAVER_ONLY,
       [](MainDialogFixture& f) {
         EXPECT_TRUE(f.TraceHas("E 51"));
         EXPECT_EQ(f.host.Boxes().back().type, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
       }},
      {"UpdateSucceedsAndTheComputerRestarts", oneDrive, 1, {IDS_WARNING, IDS_UPDATE_COMPLETE_RESTART}, OFFERED, false,
       RESTARTED,
       [](MainDialogFixture& f) {
         const auto progress = f.host.WindowsWithTemplate(IDD_INDICATOR);
         ASSERT_EQ(progress.size(), 1u);
         EXPECT_FALSE(f.host.Window(progress[0]).visible) << "the progress window is closed";
         EXPECT_EQ(f.host.Boxes().back().type, win::MB_ICONINFORMATION | win::MB_SYSTEMMODAL);
         EXPECT_EQ(f.world.DriveAt('E')->Revision(), "1.03");
         for (int control : {int{IDC_UPDATE}, win::IDCANCEL, int{IDC_DRIVE_LIST}})
           EXPECT_FALSE(f.host.IsControlEnabled(f.Main(), control)) << control;
         EXPECT_FALSE(f.host.Window(f.Main()).systemCloseEnabled);
         EXPECT_EQ(f.host.Window(f.Main()).lists.at(IDC_DRIVE_LIST).size(), 1u) << "discovered again";
       }},
      {"UpdateSucceedsOnTheOlderLineWithoutAWord",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.Facts().platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
         f.world.AddAspiDrive(0, 1);
       },
       1, {IDS_WARNING}, OFFERED, false, {"query", "saver off", HELD, "allow shutdown", "restart", "saver on", "end run"},
       nullptr},
      // Back after its restart, the drive reports another firmware than the one written: no restart, the
      // controls back, the versions named, and nothing sent after the identity read.
      {"DriveComesBackWithItsOldFirmware",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E').SetFirmwareAfterRestart(sim::FirmwareAfterRestart::Kept);
       },
       1, {IDS_WARNING, IDS_FIRMWARE_NOT_TAKEN, IDS_UPDATE_FAILED}, OFFERED, false, SAVER_ONLY,
       [](MainDialogFixture& f) { f.ExpectFailedUpdateNaming("1.00 09/12/01"); }},
      {"DriveComesBackWithAThirdVersion",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E').SetFirmwareAfterRestart(sim::FirmwareAfterRestart::Other, {"1.05", "10/03/01"});
       },
       1, {IDS_WARNING, IDS_FIRMWARE_NOT_TAKEN, IDS_UPDATE_FAILED}, OFFERED, false, SAVER_ONLY,
       [](MainDialogFixture& f) { f.ExpectFailedUpdateNaming("1.05 10/03/01"); }},
      {"UpdateFailsThenASecondPressSucceeds",
       [](MainDialogFixture& f) {
         f.WriteImages();
         f.world.AddVolumeDrive('E').AddFault(FailNth(OP_WRITE_BUFFER, 10, HARDWARE_ERROR, BUFFER_MAIN));
       },
       2, {IDS_WARNING, IDS_COMMAND_ERROR, IDS_UPDATE_FAILED, IDS_UPDATE_COMPLETE_RESTART}, OFFERED, false, RESTARTED,
       [](MainDialogFixture& f) { EXPECT_EQ(f.host.WindowsWithTemplate(IDD_INDICATOR).size(), 2u); }},
  };
}

class InteractiveOutcomeTest : public MainDialogFixture, public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveOutcomeTest, ShowsItsBoxesTextsAndStates) {
  const InteractiveCase& c = GetParam();
  c.arrange(*this);
  std::vector<Action> actions;
  for (int press = 0; press < c.pressesOfUpdate; ++press)
    actions.push_back([this](WindowRef window) { host.ClickButton(window, IDC_UPDATE); });
  EXPECT_EQ(RunInteractive(actions), EXIT_INTERACTIVE_DONE);

  EXPECT_EQ(BoxIds(), c.boxes);
  for (const auto& box : host.Boxes()) EXPECT_EQ(box.caption, LoadText(IDS_CAPTION));
  EXPECT_EQ(Text(IDC_DRIVE_NAME), c.texts.identity);
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), c.texts.current);
  EXPECT_EQ(Text(IDC_NEW_VERSION), c.texts.following);
  EXPECT_EQ(DialogClosed(), c.closedByItself);
  EXPECT_EQ(session.Calls(), c.session);
  if (!c.session.empty()) {
    EXPECT_EQ(session.HoldWindow(), Main()) << "the holds stand against the main dialog";
  }
  if (!c.closedByItself && c.pressesOfUpdate == 0) {
    for (int control : {int{IDC_UPDATE}, win::IDCANCEL, int{IDC_DRIVE_LIST}})
      EXPECT_TRUE(host.IsControlEnabled(Main(), control)) << control;
    EXPECT_TRUE(host.Window(Main()).systemCloseEnabled);
  }
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0) << "every end leaves the drive's volume closed";
  if (c.checkMore) c.checkMore(*this);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, InteractiveOutcomeTest, ::testing::ValuesIn(Outcomes()),
                         [](const auto& param) { return std::string(param.param.name); });

class MainDialogTest : public MainDialogFixture {};

TEST_F(MainDialogTest, DialogShowsItsIconMenuItemAndPublishesItsWindow) {
  WriteImages();
  world.AddVolumeDrive('E');
  RunInteractive();
  const auto window = host.Window(Main());
  EXPECT_EQ(window.iconId, IDI_APPLICATION_ICON);
  ASSERT_EQ(window.systemMenuItems.size(), 1u);
  EXPECT_EQ(window.systemMenuItems[0].first, IDM_ABOUTBOX);
  EXPECT_EQ(window.systemMenuItems[0].second, LoadText(IDS_VERSION_MENU));
  EXPECT_EQ(window.sketch.caption, "firmware updater");
}

// Which controls each state leaves usable, and how the shutdown and suspend queries are answered: what the
// host shows in each state the dialog passes through is that state's row of the table.
TEST_F(MainDialogTest, StateTable) {
  WriteImages();
  world.AddVolumeDrive('E', DriveWith("1.00", "09/12/01", true))
      .AddFault(sim::HoldNth(OP_WRITE_BUFFER, 5, BUFFER_MAIN));
  std::vector<State> seen;
  auto record = [&](WindowRef window) {
    const State state = TheDialog()->CurrentState();
    const UpdaterStateRow& row = RowOf(state);
    SCOPED_TRACE(static_cast<int>(state));
    EXPECT_EQ(host.IsControlEnabled(window, IDC_DRIVE_LIST), row.driveList);
    EXPECT_EQ(host.IsControlEnabled(window, IDC_UPDATE), row.update);
    EXPECT_EQ(host.IsControlEnabled(window, win::IDCANCEL), row.close);
    EXPECT_EQ(host.Window(window).systemCloseEnabled, row.systemClose);
    EXPECT_EQ(host.SendToWindow(window, win::WM_POWERBROADCAST, win::PBT_APMQUERYSUSPEND, 0),
              row.allowSuspend ? 1 : win::BROADCAST_QUERY_DENY);
    EXPECT_EQ(host.SendToWindow(window, win::WM_QUERYENDSESSION, 0, 0), row.allowEndSession ? 1 : 0);
    seen.push_back(state);
  };
  // The disc warning comes while the identity is being read; the update's own box while it writes.
  host.AnswerBoxesWith([&](const platform::fake::RecordedBox& box) {
    if (box.text == LoadText(IDS_DISC_IN_DRIVE)) record(box.owner);
    return platform::fake::DefaultButton(box.type);
  });
  RunInteractive({record,
                  [&](WindowRef window) {
                    host.ClickButton(window, IDC_UPDATE);
                    record(window);
                  },
                  [&](WindowRef window) {
                    record(window);
                    host.ClickClose(window);
                    host.PressEnter(window);
                    host.PressEscape(window);
                    world.ReleaseAllHolds();
                  },
                  record});
  const std::vector<State> states{State::ReadingIdentity, State::Ready, State::Updating, State::Writing,
                                  State::Restarting};
  EXPECT_EQ(seen, states);
  const std::vector<int> boxes = BoxIds();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), IDS_EXIT_WINDOWS_LATER), 4) << "115 with each refusal";
  EXPECT_EQ(TheDialog(), nullptr);
  EXPECT_TRUE(world.DriveAt('E')->Revision() == "1.03") << "Close, OK and Escape did nothing while it wrote";
}

// An update asked for while the identity is read waits for the decision, with everything but the wait
// out of the user's reach; the decision then decides.
struct EarlyPressCase {
  const char* name;
  const char* revision;  // the drive's; the image is 1.03
  bool medium;
  int discWarningAnswer;
  std::vector<int> boxes;
  bool written;
};
void PrintTo(const EarlyPressCase& c, std::ostream* out) { *out << c.name; }

class EarlyPressTest : public MainDialogFixture, public ::testing::WithParamInterface<EarlyPressCase> {};

TEST_P(EarlyPressTest, FollowsTheDecision) {
  const EarlyPressCase& c = GetParam();
  WriteImages();
  world.AddVolumeDrive('E', DriveWith(c.revision, "09/12/01", c.medium)).AddFault(sim::HoldNth(OP_INQUIRY, 2));
  host.AnswerBoxesWith([&](const platform::fake::RecordedBox& box) {
    if (box.text == LoadText(IDS_DISC_IN_DRIVE)) return c.discWarningAnswer;
    return platform::fake::DefaultButton(box.type);
  });
  State afterThePress = State::Initialising;
  bool listUsable = true;
  RunInteractive({[&](WindowRef w) {
    host.ClickButton(w, IDC_UPDATE);
    afterThePress = TheDialog()->CurrentState();
    listUsable = host.IsControlEnabled(w, IDC_DRIVE_LIST);
    world.ReleaseAllHolds();
  }});
  EXPECT_EQ(afterThePress, State::UpdateRequested);
  EXPECT_FALSE(listUsable);
  EXPECT_EQ(BoxIds(), c.boxes);
  EXPECT_EQ(TraceHas("E 3b"), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, EarlyPressTest,
    ::testing::Values(EarlyPressCase{"NotNewerRefusesWithoutAWrite", "1.05", false, win::IDOK,
                                     {IDS_WARNING, IDS_UPDATE_UNNECESSARY}, false},
                      EarlyPressCase{"NewerUpdates", "1.00", false, win::IDOK,
                                     {IDS_WARNING, IDS_UPDATE_COMPLETE_RESTART}, true},
                      EarlyPressCase{"DiscWarningAnsweredOkUpdates", "1.00", true, win::IDOK,
                                     {IDS_WARNING, IDS_DISC_IN_DRIVE, IDS_UPDATE_COMPLETE_RESTART}, true},
                      EarlyPressCase{"DiscWarningCancelledWritesNothing", "1.00", true, win::IDCANCEL,
                                     {IDS_WARNING, IDS_DISC_IN_DRIVE}, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The bytes that the decision approved are the bytes written: images replaced by older ones after the
// decision change nothing.
TEST_F(MainDialogTest, ImagesReplacedAfterTheDecisionChangeNothing) {
  WriteImages();
  const std::string approvedMain = ImagePath(tools::SampleImageKind::Main);
  std::vector<std::uint8_t> approved;
  world.AddVolumeDrive('E');
  RunInteractive({[&](WindowRef w) {
    const FirmwareImage image(approvedMain, MAIN_IMAGE_SIZE);
    approved.assign(image.Bytes().begin(), image.Bytes().end());
    tools::SampleImageFields older;
    older.version = "1.01";
    WriteImages(older);
    host.ClickButton(w, IDC_UPDATE);
  }});
  EXPECT_EQ(world.DriveAt('E')->ReceivedMain(), approved);
  EXPECT_EQ(world.DriveAt('E')->Revision(), "1.03");
}

// The drive is asked again as the update begins: one that now answers as another drive, or with firmware
// that is no longer older, gets nothing, and the user is told that no update is needed.
class LaterAnswerTest : public MainDialogFixture, public ::testing::WithParamInterface<sim::LaterAnswer> {};

TEST_P(LaterAnswerTest, DriveThatAnswersOtherwiseBeforeTheUpdateGetsNothing) {
  WriteImages();
  sim::DriveConfig config = DriveWith("1.00", "09/12/01");
  config.later = GetParam();  // discovery's INQUIRY and the identity job's are answered as before
  world.AddVolumeDrive('E', config);
  RunInteractive({[&](WindowRef w) { host.ClickButton(w, IDC_UPDATE); }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_UPDATE_UNNECESSARY}));
  EXPECT_TRUE(DialogClosed());
  EXPECT_FALSE(TraceHas("E 3b"));
}

INSTANTIATE_TEST_SUITE_P(NoLongerOlderOrAnotherDrive, LaterAnswerTest,
                         ::testing::Values(sim::LaterAnswer{2, "", "1.05", ""},
                                           sim::LaterAnswer{2, "BD-ROM  HLX-QV41", "", ""}));

// "2" and "u" in one burst: the press waits for the second drive's decision, which refuses it.
TEST_F(MainDialogTest, ChoiceAndPressInOneBurstFollowTheNewDrivesDecision) {
  WriteImages();
  world.AddVolumeDrive('E');
  world.AddVolumeDrive('F', DriveWith("1.05", "09/12/01"));
  RunInteractive({[&](WindowRef w) {
    host.ChooseListEntry(w, IDC_DRIVE_LIST, 1);
    host.ClickButton(w, IDC_UPDATE);
  }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_UPDATE_UNNECESSARY}));
  EXPECT_FALSE(TraceHas("E 3b"));
  EXPECT_FALSE(TraceHas("F 3b"));
}

// A drive chosen whose identity read cannot start (the previous drive's disc check still holds the
// worker) gets no update on the previous drive's decision.
TEST_F(MainDialogTest, ChoiceThatCannotBeReadLeavesNoDecisionToUpdateWith) {
  WriteImages();
  world.AddVolumeDrive('E', DriveWith("1.00", "09/12/01", true)).AddFault(sim::HoldNth(OP_READ_DISC_INFO, 1));
  world.AddVolumeDrive('F');
  RunInteractive({[&](WindowRef w) { host.ChooseListEntry(w, IDC_DRIVE_LIST, 1); },
                  [&](WindowRef w) {
                    world.ReleaseAllHolds();
                    host.ClickButton(w, IDC_UPDATE);
                  }});
  EXPECT_FALSE(TraceHas("F 3b"));
  EXPECT_FALSE(TraceHas("E 3b"));
  const auto lines = world.Trace().Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("F 12", 0) == 0; }), 1)
      << "discovery's INQUIRY only: the choice could not be read";
}

// A disc check that has not ended when its wait does is never taken for "no disc": the warning comes, and
// the update starts only once the check has ended.
TEST_F(MainDialogTest, DiscCheckOutlivingItsWaitCountsAsADisc) {
  WriteImages();
  world.AddVolumeDrive('E').AddFault(sim::HoldNth(OP_READ_DISC_INFO, 1));
  bool writtenBeforeTheWarning = true;
  host.AnswerBoxesWith([&](const platform::fake::RecordedBox& box) {
    if (box.text == LoadText(IDS_DISC_IN_DRIVE)) {
      writtenBeforeTheWarning = TraceHas("E 3b");
      world.ReleaseAllHolds();
    }
    return platform::fake::DefaultButton(box.type);
  });
  RunInteractive({[&](WindowRef w) { host.ClickButton(w, IDC_UPDATE); }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_DISC_IN_DRIVE, IDS_UPDATE_COMPLETE_RESTART}));
  EXPECT_FALSE(writtenBeforeTheWarning);
  const auto lines = world.Trace().Lines();
  const auto lastCheck = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.rfind("E 51", 0) == 0; });
  const auto firstWrite = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("E 3b", 0) == 0; });
  ASSERT_NE(lastCheck, lines.rend());
  EXPECT_LT(lastCheck.base() - lines.begin(), firstWrite - lines.begin()) << "the check ended before the first write";
}

// How the user ends a dialog that waits for the update button; Escape first, which changes nothing.
class MainDialogCloseTest : public MainDialogFixture, public ::testing::WithParamInterface<int> {};

TEST_P(MainDialogCloseTest, EndsTheIdleDialogAfterEscapeDidNot) {
  WriteImages();
  world.AddVolumeDrive('E');
  const std::vector<Action> presses{[&](WindowRef w) { host.ClickButton(w, win::IDCANCEL); },
                                    [&](WindowRef w) { host.ClickClose(w); },
                                    [&](WindowRef w) { host.PressEnter(w); }};
  RunInteractive({[&](WindowRef w) { host.PressEscape(w); }, presses[static_cast<std::size_t>(GetParam())]});
  EXPECT_TRUE(DialogClosed());
  EXPECT_TRUE(host.Window(Main()).ended);
  EXPECT_EQ(session.Calls(), SAVER_ONLY);
  EXPECT_EQ(world.Volumes().OpenVolumeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(CloseButtonSystemCloseAndEnter, MainDialogCloseTest, ::testing::Values(0, 1, 2));

// The system's own holds (the Windows session) through each phase of the dialog: nothing before the
// warning is answered; from the set-up the system stays awake and a shutdown meets text 115 against the
// main dialog; a failed update keeps both; success gives the shutdown back before the restart; the
// dialog's end gives back everything.
class MainDialogPowerHoldsTest : public MainDialogFixture {
 protected:
  MainDialogPowerHoldsTest() { platform::Seams().session = &held; }
  void ExpectHeldAgainstMain() {
    EXPECT_TRUE(holds.Awake());
    EXPECT_EQ(holds.BlockingWindow(), Main());
  }
  void ExpectAllGivenBack() {
    EXPECT_FALSE(holds.Awake());
    EXPECT_EQ(holds.BlockingWindow(), platform::NO_WINDOW);
    EXPECT_EQ(holds.Calls(), HELD_AND_GIVEN_BACK);
  }

  const std::vector<std::string> HELD_AND_GIVEN_BACK{"awake", "block shutdown: " + LoadText(IDS_EXIT_WINDOWS_LATER),
                                                      "unblock shutdown", "may sleep"};
  platform::fake::RecordingPowerHolds holds;
  platform::HeldSession held{holds, session};
};

TEST_F(MainDialogPowerHoldsTest, NoAtTheWarningHoldsNothing) {
  WriteImages();
  world.AddVolumeDrive('E');
  AnswerWarningWith(win::IDNO);
  RunInteractive();
  EXPECT_TRUE(holds.Calls().empty());
}

TEST_F(MainDialogPowerHoldsTest, FailedUpdateKeepsBothHoldsUntilTheDialogCloses) {
  WriteImages();
  world.AddVolumeDrive('E').AddFault(FailNth(OP_WRITE_BUFFER, 10, HARDWARE_ERROR, BUFFER_MAIN));
  RunInteractive({[&](WindowRef) { ExpectHeldAgainstMain(); },
                  [&](WindowRef w) { host.ClickButton(w, IDC_UPDATE); },
                  [&](WindowRef w) {
                    EXPECT_EQ(BoxIds().back(), IDS_UPDATE_FAILED);
                    ExpectHeldAgainstMain();
                    host.ClickButton(w, win::IDCANCEL);
                  }});
  EXPECT_TRUE(DialogClosed());
  ExpectAllGivenBack();
}

TEST_F(MainDialogPowerHoldsTest, SuccessGivesTheShutdownBackAndTheEndEverything) {
  WriteImages();
  world.AddVolumeDrive('E');
  RunInteractive({[&](WindowRef w) { host.ClickButton(w, IDC_UPDATE); },
                  [&](WindowRef) {
                    EXPECT_TRUE(holds.Awake()) << "awake while the restart is asked for";
                    EXPECT_EQ(holds.BlockingWindow(), platform::NO_WINDOW) << "the restart may shut down";
                  }});
  ExpectAllGivenBack();
}

TEST_F(MainDialogPowerHoldsTest, ClosingTheIdleDialogGivesBothBack) {
  WriteImages();
  world.AddVolumeDrive('E');
  RunInteractive({[&](WindowRef) { ExpectHeldAgainstMain(); }, [&](WindowRef w) { host.ClickClose(w); }});
  ExpectAllGivenBack();
}

TEST_F(MainDialogTest, ChoosingAnotherDriveReadsItsIdentity) {
  WriteImages();
  world.AddVolumeDrive('E');
  world.AddVolumeDrive('F', DriveWith("1.01", "09/12/01"));
  RunInteractive({[&](WindowRef w) {
    world.Trace().Clear();
    host.ChooseListEntry(w, IDC_DRIVE_LIST, 1);
  }});
  EXPECT_TRUE(TraceHas("F 12")) << "INQUIRY of the new drive";
  EXPECT_FALSE(TraceHas("E ")) << "nothing more to the first drive";
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), "1.01");
}

TEST_F(MainDialogTest, FailingChangeOfDriveKeepsTheOldTexts) {
  WriteImages();
  world.AddVolumeDrive('E');
  world.AddVolumeDrive('F').AddFault(FailNth(OP_INQUIRY, 2, HARDWARE_ERROR));
  RunInteractive({[&](WindowRef w) { host.ChooseListEntry(w, IDC_DRIVE_LIST, 1); },
                  [&](WindowRef w) {
                    std::filesystem::remove(ImagePath(tools::SampleImageKind::Main));
                    host.ChooseListEntry(w, IDC_DRIVE_LIST, 0);
                  }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_COMMAND_ERROR, IDS_FILE_NOT_FOUND}));
  EXPECT_FALSE(DialogClosed()) << "after the first decision a failing check keeps the dialog";
  EXPECT_EQ(Text(IDC_CURRENT_VERSION), "1.00");
  EXPECT_EQ(Text(IDC_NEW_VERSION), "1.03");
}

TEST_F(MainDialogTest, UpdatePressedBeforeTheIdentityArrivesRunsAloneAndMakesNoLateDecision) {
  WriteImages();
  world.AddVolumeDrive('E').AddFault(sim::HoldNth(OP_INQUIRY, 2));  // the identity job's INQUIRY
  RunInteractive({[&](WindowRef w) {
    // The identity job goes on as the button is pressed: the update waits for it through the worker's
    // rule, and its answer, handled while the update runs, decides nothing.
    world.ReleaseAllHolds();
    host.ClickButton(w, IDC_UPDATE);
  }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_UPDATE_COMPLETE_RESTART}));
  EXPECT_EQ(session.Calls(), RESTARTED);
}

TEST_F(MainDialogTest, VolumeThatDoesNotOpenForTheUpdateRecoversAsAFailure) {
  WriteImages();
  world.AddVolumeDrive('E');
  volumes.failingLetter = 'E';
  volumes.opensBeforeFailure = 3;  // the scan, the identity job and the disc check
  RunInteractive({[&](WindowRef w) { host.ClickButton(w, IDC_UPDATE); }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_UPDATE_FAILED}));
  EXPECT_TRUE(host.IsControlEnabled(Main(), IDC_UPDATE));
  EXPECT_TRUE(host.Window(Main()).systemCloseEnabled);
  EXPECT_FALSE(TraceHas("E 3b"));
}

TEST_F(MainDialogTest, NoRightToWriteFirmwareIsSaidBeforeAnythingChanges) {
  WriteImages();
  world.AddVolumeDrive('E');
  volumes.canWriteFirmware = false;
  RunInteractive({[&](WindowRef w) { host.ClickButton(w, IDC_UPDATE); }});
  EXPECT_EQ(BoxIds(), (std::vector<int>{IDS_WARNING, IDS_LIMITED_USER}));
  EXPECT_TRUE(host.IsControlEnabled(Main(), IDC_UPDATE));
  EXPECT_FALSE(TraceHas("E 3b"));
}

TEST_F(MainDialogTest, VersionInformationOpensFromTheSystemMenuAndEndsWithOk) {
  WriteImages();
  world.AddVolumeDrive('E');
  RunInteractive({[&](WindowRef w) { host.ChooseSystemMenuItem(w, IDM_ABOUTBOX); },
                  [&](WindowRef) {
                    const auto info = host.WindowsWithTemplate(IDD_VERSION_INFO);
                    ASSERT_EQ(info.size(), 1u);
                    host.ClickButton(info[0], win::IDOK);
                  }});
  const auto info = host.WindowsWithTemplate(IDD_VERSION_INFO);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_TRUE(host.Window(info[0]).ended);
  EXPECT_FALSE(host.Window(Main()).ended);
}

}  // namespace
}  // namespace hlx::ui_test
