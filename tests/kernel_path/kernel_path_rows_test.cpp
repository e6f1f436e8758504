// The update through the Linux kernel's own SCSI path, judged on the host. run-guest has booted the Debian
// kernel in QEMU once and run every row there (guest-rows): the statically linked updater against /dev/sr0
// (letter C), behind which the kernel's SCSI target (target_core_user over tcm_loop) hands every command
// to the simulated drive (hlx-tcmu-drive). Each row left its folder: the program's exit code and standard
// error, the handler's trace and the images the drive received.

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e_program.h"

namespace hlx::e2e {
namespace {

const fs::path GUEST_OUT = HLX_KERNEL_PATH_OUT;
constexpr char FIRST_LETTER = 'C';
constexpr char SECOND_LETTER = 'D';
constexpr int OFFLINE_POLLS = 40;    // the busy_polls of the row "offline-polls"
constexpr int FAILING_MAIN_BLOCK = 100;  // the nth main-image block that fails in the row "write-fails"

const char LIMITED_USER_TEXT[] = "You are logging in in the limitation user.";
const char NOT_FOUND_TEXT[] = "Target is not found";
const char NODE_REFUSED_TEXT[] = "/dev/sr0: permission denied";
const char MORE_THAN_ONE_TEXT[] = "Targets are more than one drive.";
const char UPDATE_FAILED_TEXT[] = "Updater failed.";
const char RESTART_REQUEST_TEXT[] = "restart requested: please restart the computer";

// The commands the automatic mode sends: TEST UNIT READY, INQUIRY, START STOP UNIT, WRITE BUFFER, READ
// BUFFER.
constexpr std::array<const char*, 5> AUTOMATIC_MODE_OPCODES = {"00", "12", "1b", "3b", "3c"};

std::string OpcodeOf(const std::string& line) { return line.substr(2, 2); }
bool IsTestUnitReady(const std::string& line) { return OpcodeOf(line) == "00"; }
bool IsWriteBuffer(const std::string& line) { return OpcodeOf(line) == "3b"; }

// The kernel's optical driver sends commands of its own: a media check when the node is opened (GET EVENT
// STATUS NOTIFICATION, then TEST UNIT READY, twice after a change it noticed), the same check from its
// event work shortly after, and PREVENT ALLOW MEDIUM REMOVAL at the last close; commands that it gave up
// on while a handler was away reach the next one first. The program's commands are the trace from the
// program's first command (discovery's READ BUFFER), without every command the automatic mode never sends
// and without each TEST UNIT READY that directly follows one of the kernel's commands: the program's own
// TEST UNIT READY always follows one of its own commands (after an open it starts with READ BUFFER or
// INQUIRY).
std::vector<std::string> ProgramCommands(const std::vector<std::string>& trace) {
  std::vector<std::string> program;
  bool started = false;
  bool afterKernelCommand = false;
  for (const std::string& line : trace) {
    started = started || line.substr(2) == READ_DRIVE_INFO.substr(2);
    const bool automatic = std::find(AUTOMATIC_MODE_OPCODES.begin(), AUTOMATIC_MODE_OPCODES.end(), OpcodeOf(line)) !=
                           AUTOMATIC_MODE_OPCODES.end();
    const bool kernel = !started || !automatic || (IsTestUnitReady(line) && afterKernelCommand);
    if (!kernel) program.push_back(line);
    afterKernelCommand = kernel;
  }
  return program;
}

// The automatic run's command table (e2e_program.h) as the drive at `letter` receives it.
std::vector<std::string> CommandTable(int busyPolls = BUSY_POLLS, char letter = FIRST_LETTER) {
  return OnLetter(AutomaticRunCommands(busyPolls), letter);
}

fs::path RowFolder(const std::string& row) { return GUEST_OUT / "rows" / row; }
fs::path SampleImage(const char* name) { return GUEST_OUT / "images" / name; }

int ExitCode(const std::string& row) {
  const std::string text = ReadFile(RowFolder(row) / "exit");
  return text.empty() ? -1 : std::stoi(text);
}

std::string StandardError(const std::string& row) { return ReadFile(RowFolder(row) / "stderr.txt"); }

std::vector<std::string> Commands(const std::string& row, const char* traceFile = "trace.txt") {
  return ProgramCommands(ReadLines(RowFolder(row) / traceFile));
}

void ExpectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "program command " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size());
}

// Compared whole, but reported by name and size: a differing image is too long to print.
void ExpectImagesReceived(const std::string& row, const char* folder = "received") {
  for (const auto& [received, sample] : {std::pair{"main.bin", MAIN_IMAGE}, std::pair{"loader.bin", LOADER_IMAGE}}) {
    const std::string bytes = ReadFile(RowFolder(row) / folder / received);
    EXPECT_TRUE(bytes == ReadFile(SampleImage(sample)))
        << row << ": " << folder << "/" << received << " (" << bytes.size() << " bytes) differs from " << sample;
  }
}

bool Says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(KernelPath, TheAutomaticUpdateSendsTheCommandTableAndTheDriveReceivesBothImages) {
  EXPECT_EQ(ExitCode("update"), 0) << StandardError("update");
  ExpectSameLines(Commands("update"), CommandTable());
  ExpectImagesReceived("update");
}

TEST(KernelPath, AFailedMainImageBlockIsReportedWithTheCommandAndSenseTheKernelReturned) {
  const std::string error = StandardError("write-fails");
  EXPECT_EQ(ExitCode("write-fails"), 1) << error;

  // The table up to the failing block, which the drive answers with medium error 03-0c-00; nothing after.
  std::vector<std::string> expected = CommandTable();
  const auto failing = std::find(expected.begin(), expected.end(),
                                 OnLetter({WriteBuffer(0xF0, (FAILING_MAIN_BLOCK - 1) * 256, 256)}, FIRST_LETTER)[0]);
  ASSERT_NE(failing, expected.end());
  expected.erase(failing + 1, expected.end());
  const std::string sentBlock = expected.back();
  expected.back().replace(expected.back().rfind(" ok 00-00-00"), std::string::npos, " fail 03-0c-00");
  ExpectSameLines(Commands("write-fails"), expected);

  // The report shows the block's twelve command bytes as the program sent them, and the kernel's sense.
  const std::string cdb = sentBlock.substr(2, 35);
  EXPECT_TRUE(Says(error, "command error occured")) << error;
  EXPECT_TRUE(Says(error, "Command    : " + cdb + " ")) << error;
  EXPECT_TRUE(Says(error, "Sense Code : 03-0c-00")) << error;
  EXPECT_TRUE(Says(error, UPDATE_FAILED_TEXT)) << error;
}

TEST(KernelPath, ADriveOfflineForManyPollsAfterTheMainImageIsWaitedFor) {
  EXPECT_EQ(ExitCode("offline-polls"), 0) << StandardError("offline-polls");
  ExpectSameLines(Commands("offline-polls"), CommandTable(OFFLINE_POLLS));
  ExpectImagesReceived("offline-polls");
}

// The drive received both images but came back with its old firmware: only its identity after the restart
// tells, so the update is reported as failed with both versions, and that identity read is the last
// command the drive got (no rescan follows a failure).
TEST(KernelPath, ADriveThatKeepsItsOldFirmwareIsReportedAsFailed) {
  const std::string error = StandardError("keeps-old");
  EXPECT_EQ(ExitCode("keeps-old"), 1) << error;
  EXPECT_TRUE(Says(error, "The drive reports version 1.00 09/12/01; the version written is 1.03 10/01/29.")) << error;
  EXPECT_TRUE(Says(error, UPDATE_FAILED_TEXT)) << error;
  std::vector<std::string> expected = CommandTable();
  expected.resize(expected.size() - 2);
  ExpectSameLines(Commands("keeps-old"), expected);
  ExpectImagesReceived("keeps-old");
}

// The drive's handler ended once the last identity block had arrived, while the drive answered "not ready,
// offline", and a new one took over a few command time-outs later with the drive's new firmware.
TEST(KernelPath, ADriveThatGoesAwayDuringThePollHadBothImagesAndIsOnlyPolledAfterwards) {
  ExpectImagesReceived("vanishes");
  const std::vector<std::string> commands = Commands("vanishes");
  const std::vector<std::string> table = CommandTable();
  const std::string lastIdentityBlock = OnLetter({WriteBuffer(0xFF, 0, 256)}, FIRST_LETTER)[0];
  const auto lastWrite = std::find(table.rbegin(), table.rend(), lastIdentityBlock).base();
  const std::vector<std::string> untilGone(table.begin(), lastWrite);
  ASSERT_GE(commands.size(), untilGone.size());
  ExpectSameLines(std::vector<std::string>(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(untilGone.size())),
                  untilGone);
  for (std::size_t i = untilGone.size(); i < commands.size(); ++i) {
    EXPECT_FALSE(IsWriteBuffer(commands[i])) << "a write after the drive went away: " << commands[i];
  }
}

// While no handler runs, the kernel ends each command after its time-out with CHECK CONDITION, sense
// 02-08-00 (not ready, logical unit communication failure): the poll counts that as "still restarting",
// as it does a refused request, and the update ends well once the drive is back.
TEST(KernelPath, AnUpdateSurvivesADriveThatGoesAwayDuringThePoll) {
  const std::string error = StandardError("vanishes");
  EXPECT_EQ(ExitCode("vanishes"), 0) << error;
  EXPECT_FALSE(Says(error, UPDATE_FAILED_TEXT)) << error;
}

TEST(KernelPath, AUserWhoMayReadTheNodeFindsTheDriveAndIsToldBeforeAnyWrite) {
  const std::string error = StandardError("user-reads");
  EXPECT_EQ(ExitCode("user-reads"), 1) << error;
  EXPECT_TRUE(Says(error, LIMITED_USER_TEXT)) << error;
  const std::vector<std::string> commands = Commands("user-reads");
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], CommandTable()[0]) << "discovery reads the drive information block";
  EXPECT_EQ(commands[1], CommandTable()[1]) << "and the drive's identity";
  for (const std::string& line : commands) EXPECT_FALSE(IsWriteBuffer(line)) << line;
}

// The node is root's alone: the program names it and the refusal, then finds no drive.
TEST(KernelPath, AUserWhoMayNotOpenTheNodeIsToldWhyAndSendsNothing) {
  const std::string error = StandardError("user-denied");
  EXPECT_EQ(ExitCode("user-denied"), 1) << error;
  EXPECT_TRUE(Says(error, NODE_REFUSED_TEXT)) << error;
  EXPECT_LT(error.find(NODE_REFUSED_TEXT), error.find(NOT_FOUND_TEXT)) << error;
  EXPECT_TRUE(Commands("user-denied").empty());
}

TEST(KernelPath, TwoDrivesAreBothFoundAndNeitherIsWritten) {
  const std::string error = StandardError("two-drives");
  EXPECT_EQ(ExitCode("two-drives"), 1) << error;
  EXPECT_TRUE(Says(error, MORE_THAN_ONE_TEXT)) << error;
  const std::vector<std::string> table = CommandTable();
  const std::vector<std::string> discovery(table.begin(), table.begin() + 2);
  ExpectSameLines(Commands("two-drives"), discovery);
  ExpectSameLines(Commands("two-drives", "trace-d.txt"), OnLetter(discovery, SECOND_LETTER));
}

// The main dialog on a terminal in the guest, answered with typed keys (y, u, Enter): the user saw the
// drive, its identity and both versions, the update sent what the automatic one sends, and the restart
// was asked for, never performed.
TEST(KernelPath, TheInteractiveUpdateWithTypedKeysSendsTheCommandTableAndAsksForTheRestart) {
  std::string terminal = ReadFile(RowFolder("interactive") / "terminal.txt");
  std::erase(terminal, '\r');  // the terminal ends its lines with CR LF
  EXPECT_EQ(ExitCode("interactive"), 0) << ReadFile(RowFolder("interactive") / "keys.log") << terminal;
  ExpectSameLines(Commands("interactive"), CommandTable());
  ExpectImagesReceived("interactive");
  for (const char* shown : {"1) C: VORTANE BD-ROM  HLX-QV40", "1.00  -->  1.03", "Firmware update completes.",
                            "restart PC.", RESTART_REQUEST_TEXT}) {
    EXPECT_TRUE(Says(terminal, shown)) << shown << "\n" << terminal;
  }
  EXPECT_TRUE(Says(terminal, "-- drive infomation --\n  VORTANE BD-ROM"))
      << "the drive's identity in the drive information\n" << terminal;
}

}  // namespace
}  // namespace hlx::e2e
