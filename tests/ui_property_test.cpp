// The main dialog under random use: thousands of seeded sequences on the headless host and the virtual
// clock, each over one to three simulated drives with random firmware, dates, media, faults and slow
// commands. The user presses the terminal's keys (y n Enter 1-9 u v q Escape) at random moments, before
// or after a job's answer, and the session asks to shut down or suspend. After every step:
//   - no WRITE BUFFER reaches a drive unless it is the selected drive, its decision offered the update,
//     its disc check has ended, and a disc warning answered Cancel was followed by another press;
//   - at most one drive request is in flight;
//   - the host shows the enabled controls of the state's row in the state table;
//   - nothing is called on a dialog or host window after it ended.
// A failing sequence prints its seed and its steps; HLX_PROPERTY_SEED=<seed> runs that sequence alone.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/dialog_modes.h"
#include "app/updater_app.h"
#include "drive/drive_commands.h"
#include "drive/scsi_transport.h"
#include "platform/fake/fake_named_objects.h"
#include "platform/fake/headless_host.h"
#include "platform/fake/recording_session.h"
#include "platform/fake/virtual_clock.h"
#include "platform/platform.h"
#include "platform/win_defs.h"
#include "resources/layouts.h"
#include "resources/texts.h"
#include "sim/sim.h"
#include "tools/sample_images.h"
#include "tests/ui_auto_fixture.h"
#include "ui/updater_dialog.h"
#include "ui/updater_states.h"
#include "update/firmware_files.h"

namespace hlx::ui_test {
namespace {

using platform::WindowRef;

// As many sequences as fit in a few seconds (sanitizers slow each one down); HLX_PROPERTY_SEQUENCES asks
// for more.
#if defined(__SANITIZE_THREAD__)
constexpr int SEQUENCES = 80;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int SEQUENCES = 300;
#else
constexpr int SEQUENCES = 1000;
#endif
constexpr int MIN_STEPS = 4;
constexpr int MAX_STEPS = 24;

constexpr sim::Sense HARDWARE_ERROR{0x04, 0x44, 0x00};
constexpr std::uint8_t NO_MEDIUM_KEY = 0x02;
constexpr std::uint8_t NO_MEDIUM_ASC = 0x3A;
constexpr std::size_t MEDIA_STATUS_BYTE = 5;  // GET EVENT STATUS NOTIFICATION, media class
constexpr std::uint8_t MEDIA_PRESENT_BIT = 0x02;
constexpr char IMAGE_VERSION[] = "1.03";
constexpr char IMAGE_DATE[] = "10/01/29";

const char* const REVISIONS[] = {"0000", "0.99", "1.00", "1.02", "1.03", "1.05"};
const char* const DATES[] = {"09/12/01", "10/01/28", "10/01/29", "10/02/01"};
const std::uint8_t HELD_OPS[] = {OP_INQUIRY, OP_READ_DISC_INFO, OP_GET_EVENT_STATUS, OP_READ_BUFFER, OP_TEST_UNIT_READY};
const std::uint8_t FAILED_OPS[] = {OP_INQUIRY,        OP_READ_DISC_INFO, OP_READ_TRACK_INFO, OP_READ_TOC,
                                   OP_TEST_UNIT_READY, OP_GET_EVENT_STATUS, OP_READ_BUFFER};

// What the test knows of the run, shared by the test thread (the user) and the worker (the drive side).
struct Observations {
  std::mutex mutex;
  std::vector<std::string> violations;
  std::map<char, bool> discCheckOpen;   // a disc check of this drive has started and not ended
  std::map<char, bool> discChecked;     // a disc check of this drive ended since it was last chosen
  std::map<char, bool> discFound;       // ... and found a disc
  std::map<char, bool> warningShown;    // the disc warning was shown since the drive was last chosen
  bool warningDeclined = false;         // the disc warning was cancelled and Update not pressed since
  char selectedLetter = 0;              // the drive that the list selects
  std::map<char, std::pair<std::string, std::string>> firmware;  // revision and date of each drive

  void Violation(const std::string& what) {
    std::lock_guard lock(mutex);
    violations.push_back(what);
  }
};

bool IsDiscCheckCommand(std::uint8_t op) {
  return op == OP_READ_DISC_INFO || op == OP_READ_TRACK_INFO || op == OP_READ_TOC || op == OP_GET_EVENT_STATUS;
}

// The drives' volumes as the dialog reaches them, watched: every request is checked as it goes out and
// as it comes back.
class WatchedVolumes final : public platform::PassThroughVolumes {
 public:
  WatchedVolumes(platform::PassThroughVolumes& inner, Observations& seen) : inner_(inner), seen_(seen) {}

  platform::VolumeRef Open(char letter) override {
    const platform::VolumeRef volume = inner_.Open(letter);
    std::lock_guard lock(mutex_);
    if (volume != platform::NO_VOLUME) letters_[volume] = letter;
    return volume;
  }
  void Close(platform::VolumeRef volume) override { inner_.Close(volume); }
  bool CanWriteFirmware() override { return true; }

  std::uint32_t Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) override {
    if (inFlight_.fetch_add(1) != 0) seen_.Violation("two drive requests in flight");
    const char letter = LetterOf(volume);
    const std::uint8_t op = block.Sptd.Cdb[0];
    if (op == OP_WRITE_BUFFER) CheckWrite(letter);
    if (op == OP_READ_DISC_INFO) MarkDiscCheckStart(letter);
    const std::uint32_t error = inner_.Execute(volume, block);
    if (IsDiscCheckCommand(op) || op == OP_TEST_UNIT_READY) MarkDiscCheckEnd(letter, op, block);
    inFlight_.fetch_sub(1);
    return error;
  }

 private:
  char LetterOf(platform::VolumeRef volume) {
    std::lock_guard lock(mutex_);
    const auto found = letters_.find(volume);
    return found == letters_.end() ? '?' : found->second;
  }

  void CheckWrite(char letter) {
    std::lock_guard lock(seen_.mutex);
    const auto& [revision, date] = seen_.firmware[letter];
    const std::string where = std::string("WRITE BUFFER to ") + letter + ": ";
    if (letter != seen_.selectedLetter) seen_.violations.push_back(where + "not the selected drive");
    if (!IsUpdateNeeded({revision, date}, {IMAGE_VERSION, IMAGE_DATE}))
      seen_.violations.push_back(where + "its decision offered no update");
    if (revision != "0000" && !seen_.discChecked[letter]) seen_.violations.push_back(where + "no ended disc check");
    if (seen_.discCheckOpen[letter]) seen_.violations.push_back(where + "during its disc check");
    if (seen_.warningDeclined) seen_.violations.push_back(where + "the disc warning was cancelled");
    if (seen_.discFound[letter] && !seen_.warningShown[letter]) seen_.violations.push_back(where + "a disc and no warning");
  }

  void MarkDiscCheckStart(char letter) {
    std::lock_guard lock(seen_.mutex);
    seen_.discCheckOpen[letter] = true;
  }

  // A disc check ends with the first "no medium", or with GET EVENT STATUS NOTIFICATION.
  void MarkDiscCheckEnd(char letter, std::uint8_t op, const platform::PassThroughRequestBlock& block) {
    const bool noMedium = block.Sptd.ScsiStatus != 0 && (block.SenseBuffer[SENSE_KEY_BYTE] & 0x0F) == NO_MEDIUM_KEY &&
                          block.SenseBuffer[SENSE_ASC_BYTE] == NO_MEDIUM_ASC;
    const auto* data = static_cast<const std::uint8_t*>(block.Sptd.DataBuffer);
    const bool mediaAbsent = op == OP_GET_EVENT_STATUS && block.Sptd.ScsiStatus == 0 && data != nullptr &&
                             (data[MEDIA_STATUS_BYTE] & MEDIA_PRESENT_BIT) == 0;
    std::lock_guard lock(seen_.mutex);
    if (!seen_.discCheckOpen[letter] || !(noMedium || op == OP_GET_EVENT_STATUS)) return;
    seen_.discCheckOpen[letter] = false;
    seen_.discChecked[letter] = true;
    seen_.discFound[letter] = !noMedium && !mediaAbsent;
  }

  platform::PassThroughVolumes& inner_;
  Observations& seen_;
  std::mutex mutex_;
  std::map<platform::VolumeRef, char> letters_;
  std::atomic<int> inFlight_{0};
};

CUpdaterDlg* TheDialog() { return dynamic_cast<CUpdaterDlg*>(MainDialog); }

// Every WRITE BUFFER fails: an update ends at its first write, after the checks that matter here.
sim::Fault FailingWrites() {
  constexpr unsigned EVERY_WRITE = 1000;
  sim::Fault fault = sim::FailNth(OP_WRITE_BUFFER, 1, HARDWARE_ERROR);
  fault.count = EVERY_WRITE;
  return fault;
}

// One random sequence: its own world, host, clock and session.
class Sequence {
 public:
  // With `script`, the user presses these keys one after another without waiting for any job (a digit
  // chooses that list entry, 'q' closes), over two drives whose every command is answered.
  explicit Sequence(std::uint32_t seed, std::string script = {}) : random_(seed), script_(std::move(script)) {
    scoped_ = InstallHeadlessSeams({world_, volumes_, clock_, host_, named_, session_});
    if (script_.empty()) {
      AddDrives();
      steps_ = Pick(MIN_STEPS, MAX_STEPS);
    } else {
      for (const char letter : {'E', 'F'}) {
        sim::DriveConfig config;
        config.faults.push_back(FailingWrites());  // an update pressed here stops at its first write
        world_.AddVolumeDrive(letter, config);
        seen_.firmware[letter] = {std::string(sim::DEFAULT_REVISION), std::string(sim::DEFAULT_DATE)};
      }
      steps_ = static_cast<int>(script_.size());
    }
  }
  ~Sequence() {
    world_.ReleaseAllHolds();
    ResetTransportState();
  }

  // Runs the program to its end and returns what went wrong.
  std::vector<std::string> Run() {
    host_.AnswerBoxesWith([this](const platform::fake::RecordedBox& box) { return Answer(box); });
    host_.SetIdleHandler([this] { return Step(); });
    {
      DialogModes modes;
      CUpdaterApp app(modes, "uphlxqv40ze_gui");
      app.Run();
    }
    if (MainDialog != nullptr) seen_.Violation("the dialog outlived its run");
    for (const std::string& call : host_.LateCalls()) seen_.Violation("after its end: " + call);
    std::lock_guard lock(seen_.mutex);
    return seen_.violations;
  }

 private:
  // The user's choices come from the test thread and, for the boxes the update job shows, from the worker.
  int Pick(int low, int high) {
    std::lock_guard lock(userMutex_);
    return std::uniform_int_distribution<int>(low, high)(random_);
  }
  bool OneIn(int n) { return Pick(1, n) == 1; }
  template <class T, std::size_t N>
  T Any(const T (&items)[N]) {
    return items[static_cast<std::size_t>(Pick(0, static_cast<int>(N) - 1))];
  }

  void AddDrives() {
    const int drives = Pick(1, 3);
    const bool updatesFail = !OneIn(100);  // most updates stop at their first write: the sequences stay short
    for (int i = 0; i < drives; ++i) {
      const char letter = static_cast<char>('E' + i);
      sim::DriveConfig config;
      config.revision = Any(REVISIONS);
      config.date = Any(DATES);
      config.medium = OneIn(2);
      config.busyPolls = 0;
      if (OneIn(4)) config.faults.push_back(sim::FailNth(Any(FAILED_OPS), static_cast<unsigned>(Pick(1, 4)), HARDWARE_ERROR));
      if (OneIn(3)) config.faults.push_back(sim::HoldNth(Any(HELD_OPS), static_cast<unsigned>(Pick(1, 3))));
      if (updatesFail) config.faults.push_back(FailingWrites());
      world_.AddVolumeDrive(letter, config);
      seen_.firmware[letter] = {config.revision, config.date};
    }
  }

  int Answer(const platform::fake::RecordedBox& box) {
    LogFromAnyThread("box " + box.text.substr(0, 24));
    if (box.text == LoadText(IDS_WARNING)) return OneIn(10) ? win::IDNO : win::IDYES;
    if (box.text == LoadText(IDS_DISC_IN_DRIVE)) {
      // The warning of the dialog's first decision comes before the user's first step.
      if (const std::optional<WindowRef> main = Main()) NoteSelection(*main);
      const bool ok = OneIn(2);
      std::lock_guard lock(seen_.mutex);
      seen_.warningDeclined = !ok;
      seen_.warningShown[seen_.selectedLetter] = true;
      return ok ? win::IDOK : win::IDCANCEL;
    }
    return platform::fake::DefaultButton(box.type);
  }

  std::optional<WindowRef> Main() const {
    const auto windows = host_.WindowsWithTemplate(IDD_UPDATER);
    if (windows.empty() || host_.Window(windows.front()).ended) return std::nullopt;
    return windows.front();
  }

  // The host shows the row of the dialog's state.
  void CheckControls(WindowRef window) {
    const CUpdaterDlg* dialog = TheDialog();
    if (dialog == nullptr) return;
    const UpdaterStateRow& row = RowOf(dialog->CurrentState());
    const platform::fake::HeadlessWindow shown = host_.Window(window);
    const bool matches = host_.IsControlEnabled(window, IDC_DRIVE_LIST) == row.driveList &&
                         host_.IsControlEnabled(window, IDC_UPDATE) == row.update &&
                         host_.IsControlEnabled(window, win::IDCANCEL) == row.close &&
                         shown.systemCloseEnabled == row.systemClose;
    if (!matches) seen_.Violation("controls differ from the row of state " + std::to_string(static_cast<int>(row.state)));
  }

  // The list's selection as the test's record of the selected drive.
  void NoteSelection(WindowRef window) {
    const platform::fake::HeadlessWindow shown = host_.Window(window);
    const int index = shown.Selection(IDC_DRIVE_LIST);
    const auto list = shown.lists.find(IDC_DRIVE_LIST);
    std::lock_guard lock(seen_.mutex);
    seen_.selectedLetter = list != shown.lists.end() && index >= 0 && static_cast<std::size_t>(index) < list->second.size()
                               ? list->second[static_cast<std::size_t>(index)][0]
                               : 0;
  }

  // The user chooses a drive: its decision, and its disc check, are still to come. A choice that starts no
  // identity read (a job still held by the drive) leaves the dialog with the decision it had.
  void Choose(WindowRef main, int entry, char letter) {
    std::unique_lock lock(seen_.mutex);
    const auto before = std::tuple(seen_.discChecked[letter], seen_.discFound[letter], seen_.warningShown[letter],
                                   seen_.warningDeclined);
    seen_.discChecked[letter] = false;
    seen_.discFound[letter] = false;
    seen_.warningShown[letter] = false;
    seen_.warningDeclined = false;
    lock.unlock();
    host_.ChooseListEntry(main, IDC_DRIVE_LIST, entry);
    const CUpdaterDlg* dialog = TheDialog();
    if (dialog == nullptr || dialog->CurrentState() != CUpdaterDlg::State::ReadingIdentity) {
      lock.lock();
      std::tie(seen_.discChecked[letter], seen_.discFound[letter], seen_.warningShown[letter], seen_.warningDeclined) = before;
      lock.unlock();
    }
    NoteSelection(main);
  }

  bool Step() {
    const std::optional<WindowRef> main = Main();
    if (main) {
      CheckControls(*main);
      NoteSelection(*main);
    }
    if (steps_-- <= 0 || !main) {
      world_.ReleaseAllHolds();
      return false;
    }
    if (!script_.empty()) {
      Press(*main, script_[script_.size() - static_cast<std::size_t>(steps_) - 1]);
      return true;
    }
    // The drive's answer comes before the user's next key, or after it.
    CUpdaterDlg* dialog = TheDialog();
    if (dialog && dialog->JobRunning() && OneIn(2)) {
      Log("wait for the job");
      if (OneIn(2)) world_.ReleaseAllHolds();
      dialog->WaitForJobs(PREVIOUS_JOB_WAIT);
      return true;
    }
    Act(*main);
    return true;
  }

  void Press(WindowRef main, char key) {
    Log(std::string("key ") + key);
    if (key == 'q') return host_.ClickButton(main, win::IDCANCEL);
    if (key == 'u') return host_.ClickButton(main, IDC_UPDATE);
    const int entry = key - '1';
    const auto lists = host_.Window(main).lists;
    const auto list = lists.find(IDC_DRIVE_LIST);
    if (list != lists.end() && entry >= 0 && static_cast<std::size_t>(entry) < list->second.size() &&
        host_.IsControlEnabled(main, IDC_DRIVE_LIST))
      Choose(main, entry, list->second[static_cast<std::size_t>(entry)][0]);
  }

  // On the test thread: the step with the dialog's state.
  void Log(const std::string& line) {
    const CUpdaterDlg* dialog = TheDialog();
    LogFromAnyThread(line + (dialog ? " [state " + std::to_string(static_cast<int>(dialog->CurrentState())) + "]" : ""));
  }
  void LogFromAnyThread(const std::string& line) {
    std::lock_guard lock(userMutex_);
    log_ += line + "; ";
  }

 public:
  std::string Actions() {
    std::lock_guard lock(userMutex_);
    return log_;
  }

 private:
  void Act(WindowRef main) {
    // A version-information window takes every key until its OK ends it.
    for (const WindowRef info : host_.WindowsWithTemplate(IDD_VERSION_INFO)) {
      if (!host_.Window(info).ended) return host_.ClickButton(info, win::IDOK);
    }
    const int action = Pick(0, 9);
    Log("action " + std::to_string(action));
    switch (action) {
      case 0:
      case 1: {
        {
          std::lock_guard lock(seen_.mutex);
          seen_.warningDeclined = false;  // a press after the warning is the user's own decision
        }
        return host_.ClickButton(main, IDC_UPDATE);
      }
      case 2: {
        // Keys 1 to 9: a key beyond the list chooses nothing, as on the terminal.
        const int entry = Pick(0, 8);
        const auto lists = host_.Window(main).lists;
        const auto list = lists.find(IDC_DRIVE_LIST);
        if (list != lists.end() && static_cast<std::size_t>(entry) < list->second.size() && host_.IsControlEnabled(main, IDC_DRIVE_LIST))
          Choose(main, entry, list->second[static_cast<std::size_t>(entry)][0]);
        return;
      }
      case 3: return host_.ClickButton(main, win::IDCANCEL);                   // q
      case 4: return host_.PressEnter(main);
      case 5: return host_.PressEscape(main);
      case 6: return host_.ChooseSystemMenuItem(main, IDM_ABOUTBOX);  // v
      case 7: {
        const bool allowed = host_.SendToWindow(main, win::WM_QUERYENDSESSION, 0, 0) != 0;
        const CUpdaterDlg* dialog = TheDialog();
        if (dialog && allowed != RowOf(dialog->CurrentState()).allowEndSession) seen_.Violation("shutdown answer");
        return;
      }
      case 8:
        if (host_.SendToWindow(main, win::WM_POWERBROADCAST, win::PBT_APMQUERYSUSPEND, 0) != win::BROADCAST_QUERY_DENY)
          seen_.Violation("suspend allowed");
        return;
      default:
        world_.ReleaseAllHolds();  // a slow command answers at last
        return;
    }
  }

  std::mutex userMutex_;
  std::mt19937 random_;  // guarded by userMutex_
  std::string log_;      // guarded by userMutex_
  std::string script_;
  int steps_ = 0;
  Observations seen_;
  platform::fake::VirtualClock clock_;
  sim::SimWorld world_;
  WatchedVolumes volumes_{world_.Volumes(), seen_};
  platform::fake::HeadlessHost host_{&clock_};
  std::shared_ptr<platform::fake::NamedObjectRegistry> registry_ = std::make_shared<platform::fake::NamedObjectRegistry>();
  platform::fake::FakeNamedObjects named_{registry_};
  platform::fake::RecordingSession session_;
  std::unique_ptr<platform::ScopedSeams> scoped_;
};

class RandomUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::filesystem::temp_directory_path() / ("hlx-property-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    std::string error;
    ASSERT_TRUE(tools::WriteSampleImages(scratch_.string(), {}, error)) << error;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(scratch_);
  }

 private:
  std::filesystem::path scratch_;
  std::filesystem::path previous_;
};

TEST_F(RandomUseTest, NothingUnapprovedIsWrittenAndTheControlsFollowTheTable) {
  std::vector<std::uint32_t> seeds;
  if (const char* chosen = std::getenv("HLX_PROPERTY_SEED"); chosen != nullptr && *chosen != '\0') {
    seeds.push_back(static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10)));
  } else {
    std::random_device entropy;
    const std::uint32_t base = entropy();
    const char* more = std::getenv("HLX_PROPERTY_SEQUENCES");
    const int count = more != nullptr && *more != '\0' ? std::atoi(more) : SEQUENCES;
    for (int i = 0; i < count; ++i) seeds.push_back(base + static_cast<std::uint32_t>(i));
  }
  for (const std::uint32_t seed : seeds) {
    Sequence sequence(seed);
    const std::vector<std::string> violations = sequence.Run();
    ASSERT_TRUE(violations.empty()) << "seed " << seed << " (HLX_PROPERTY_SEED=" << seed << "): " << violations.front()
                                    << "\nsteps: " << sequence.Actions();
  }
}

// Switching drives and closing while their jobs run, again and again: the dialog waits for each running
// job before it ends, nothing outlives its owner, and (under ThreadSanitizer) nothing races.
TEST_F(RandomUseTest, SwitchingDrivesAndClosingDuringRunningJobs) {
  constexpr int ROUNDS = 40;
  for (int round = 0; round < ROUNDS; ++round) {
    Sequence sequence(static_cast<std::uint32_t>(round), round % 2 == 0 ? "2121q" : "21u2q");
    const std::vector<std::string> violations = sequence.Run();
    ASSERT_TRUE(violations.empty()) << "round " << round << ": " << violations.front() << "\nsteps: " << sequence.Actions();
  }
}

}  // namespace
}  // namespace hlx::ui_test
