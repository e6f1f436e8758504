// The firmware transfer against the simulated drive: the exact order of commands, the drive state byte,
// every failure by its position, and the wait for the drive's restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>

#include "update_fixture.h"

namespace hlx::update_test {
namespace {

using tools::SampleImageKind;

constexpr sim::Sense HARDWARE_ERROR{0x04, 0x44, 0x00};
constexpr sim::Sense WRITE_ERROR{0x03, 0x0C, 0x00};
constexpr sim::Sense POWER_ON_RESET{0x06, 0x29, 0x00};
constexpr std::uint8_t BLANK_STATE = ' ';
constexpr std::uint8_t SET_STATE = 'R';
constexpr std::uint32_t MAIN_BLOCKS = MAIN_IMAGE_SIZE / MAIN_BLOCK_SIZE;

// --- the commands as the trace shows them ------------------------------------------------------------

std::string CommandText(const std::array<std::uint8_t, 12>& cdb, const char* direction, std::uint32_t length) {
  std::string text;
  for (const std::uint8_t byte : cdb) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", unsigned{byte});
    text += hex;
  }
  return text + direction + " " + std::to_string(length);
}

std::string BufferCommand(std::uint8_t opcode, std::uint8_t mode, std::uint8_t buffer, std::uint32_t offset,
                          std::uint32_t length, const char* direction) {
  const auto byte = [](std::uint32_t value, int shift) { return static_cast<std::uint8_t>(value >> shift); };
  return CommandText({opcode, mode, buffer, byte(offset, 16), byte(offset, 8), byte(offset, 0), byte(length, 16),
                      byte(length, 8), byte(length, 0), 0, 0, 0},
                     direction, length);
}

// Pass-through knows only two directions: a command without data goes out with length 0.
const std::string READ_DRIVE_INFO = BufferCommand(0x3C, 0x02, 0xF1, 0, 48, "in");
const std::string TEST_UNIT_READY = CommandText({0x00}, "out", 0);
const std::string EJECT = CommandText({0x1B, 0, 0, 0, 0x02}, "out", 0);
const std::string IDENTITY_BLOCK = BufferCommand(0x3B, 0x05, 0xFF, 0, 256, "out");
const std::string POLL_INQUIRY = CommandText({0x12, 0, 0, 0, 48}, "in", 48);
// The drive's identity, read once more when it is back after its restart.
const std::string IDENTITY_READ = CommandText({0x12, 0, 0, 0, 0xFE}, "in", 254);

std::string LoaderBlock(std::uint32_t offset, std::uint32_t length) {
  return BufferCommand(0x3B, 0x05, 0xFE, offset, length, "out");
}
std::string MainBlock(std::uint32_t offset) { return BufferCommand(0x3B, 0x05, 0xF0, offset, 256, "out"); }

// Rows 1 to 10 of the update for a drive with a non-blank state byte; the poll, the last state read and the
// identity read follow.
std::vector<std::string> CommandsUpToThePoll() {
  std::vector<std::string> commands = {READ_DRIVE_INFO, TEST_UNIT_READY, TEST_UNIT_READY, EJECT,
                                       READ_DRIVE_INFO, IDENTITY_BLOCK,  LoaderBlock(0, 32768),
                                       LoaderBlock(32768, 32768),       LoaderBlock(65536, 4608),
                                       READ_DRIVE_INFO, IDENTITY_BLOCK};
  for (std::uint32_t block = 0; block < MAIN_BLOCKS; ++block) commands.push_back(MainBlock(block * MAIN_BLOCK_SIZE));
  commands.push_back(IDENTITY_BLOCK);
  return commands;
}

std::vector<std::uint8_t> ExpectedIdentityBlock() {
  std::vector<std::uint8_t> block(IDENTITY_BLOCK_SIZE, 0);
  const std::string text = "VORTANE HLV-QV40\x5c\x2e\x71\xa3";
  std::copy(text.begin(), text.end(), block.begin());
  return block;
}

// What follows each read of the drive state (as the first three command bytes), in order.
std::vector<std::string> AfterEachStateRead(const std::vector<std::string>& commands) {
  std::vector<std::string> following;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] != READ_DRIVE_INFO) continue;
    following.push_back(i + 1 < commands.size() ? commands[i + 1].substr(0, 8) : "end");
  }
  return following;
}

// The commands after the identity block that follows the main image.
std::vector<std::string> PollCommandsOf(const std::vector<std::string>& traced) {
  const auto lastIdentity = std::find(traced.rbegin(), traced.rend(), IDENTITY_BLOCK);
  return {lastIdentity.base(), traced.end()};
}

class TransferTest : public UpdateFixture {
 protected:
  TransferTest() { WriteDefaultImages(); }
};

TEST_F(TransferTest, WholeUpdateSendsEveryCommandInOrderAndTheDriveComesBackWithTheImage) {
  tools::SampleImageFields fields;
  fields.version = "1.10";
  const tools::ImageBytes main = tools::BuildSampleImage(SampleImageKind::Main, fields);
  WriteImage(SampleImageKind::Main, main);
  drive->SetBusyPolls(2);

  ASSERT_TRUE(RunFirmwareUpdate(owner));

  std::vector<std::string> expected = CommandsUpToThePoll();
  // Two cycles answered "not ready, offline" by TEST UNIT READY alone, then no medium and INQUIRY answers.
  for (const std::string& command :
       {TEST_UNIT_READY, TEST_UNIT_READY, TEST_UNIT_READY, POLL_INQUIRY, READ_DRIVE_INFO, IDENTITY_READ}) {
    expected.push_back(command);
  }
  const std::vector<std::string> traced = TracedCommands();
  ASSERT_EQ(traced.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(traced[i], expected[i]) << "command " << i;

  EXPECT_EQ(drive->ReceivedLoader(), DefaultImage(SampleImageKind::Loader));
  EXPECT_EQ(drive->ReceivedMain(), main);
  EXPECT_EQ(drive->Revision(), "1.10");
  EXPECT_EQ(drive->Date(), "10/01/29");
  ASSERT_TRUE(drive->LastIdentityBlock().has_value());
  EXPECT_TRUE(std::ranges::equal(*drive->LastIdentityBlock(), ExpectedIdentityBlock()));
  EXPECT_TRUE(owner.PostedTransferStarted());
  EXPECT_TRUE(owner.Boxes().empty());
  EXPECT_EQ(files.OpenFiles(), 0u);
  EXPECT_EQ(clock.SleepCount(), 3u);
  EXPECT_EQ(clock.SleptMs(), 3u * DRIVE_POLL_INTERVAL.count());
}

// --- the drive state byte ----------------------------------------------------------------------------

struct StateCase {
  const char* name;
  // The state byte at the reads before the loader, before the main image and after the update.
  std::array<std::uint8_t, 3> states;
  std::vector<std::string> afterStateReads;
  bool updated;
};
void PrintTo(const StateCase& test, std::ostream* out) { *out << test.name; }

class DriveStateTest : public TransferTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(DriveStateTest, IdentityBlockOnlyForANonBlankStateAndABlankStateAfterTheUpdateFails) {
  const StateCase& test = GetParam();
  // The state is read four times: for the header check, before the loader, before the main image and
  // after the update. The first state serves the first two reads; each later one is set right before
  // its read reaches the drive.
  drive->SetStateByte(test.states[0]);
  unsigned stateReads = 0;
  drive->SetRequestObserver([&](const sim::SimRequest& request) {
    if (request.cdb[0] != sim::SIM_OP_READ_BUFFER) return;
    ++stateReads;
    if (stateReads == 3) drive->SetStateByte(test.states[1]);
    if (stateReads == 4) drive->SetStateByte(test.states[2]);
  });
  const bool result = RunFirmwareUpdate(owner);

  EXPECT_EQ(result, test.updated);
  EXPECT_EQ(AfterEachStateRead(TracedCommands()), test.afterStateReads);
  EXPECT_TRUE(owner.Boxes().empty());
  EXPECT_TRUE(owner.PostedTransferStarted());
}

INSTANTIATE_TEST_SUITE_P(
    States, DriveStateTest,
    ::testing::Values(
        // Header check, then before the loader, before the main image, after the update.
        // A state that is not blank after the update is followed by the identity read.
        StateCase{"BlankBeforeTheLoader", {BLANK_STATE, SET_STATE, SET_STATE}, {"00 00 00", "3b 05 fe", "3b 05 ff", "12 00 00"}, true},
        StateCase{"BlankBeforeTheMainImage", {SET_STATE, BLANK_STATE, SET_STATE}, {"00 00 00", "3b 05 ff", "3b 05 f0", "12 00 00"}, true},
        StateCase{"BlankBeforeBothImages", {BLANK_STATE, BLANK_STATE, SET_STATE}, {"00 00 00", "3b 05 fe", "3b 05 f0", "12 00 00"}, true},
        StateCase{"BlankAfterTheUpdate", {SET_STATE, SET_STATE, BLANK_STATE}, {"00 00 00", "3b 05 ff", "3b 05 ff", "end"}, false}),
    CaseName());

// The drive's identity decides alone then.
TEST_F(TransferTest, UnreadableStateAfterTheUpdateStillCountsAsUpdated) {
  drive->AddFault(sim::FailNth(0x3C, 4, HARDWARE_ERROR, 0xF1));
  EXPECT_TRUE(RunFirmwareUpdate(owner));
  EXPECT_TRUE(owner.Boxes().empty());
  EXPECT_EQ(drive->Revision(), "1.03");
  EXPECT_EQ(TracedCommands().back(), IDENTITY_READ);
}

// --- the drive's proof of the update ------------------------------------------------------------------

struct ProofCase {
  const char* name;
  sim::FirmwareAfterRestart comesBackWith;
  sim::FirmwareImage other;
  bool updated;
  std::string box;  // "" = none
};
void PrintTo(const ProofCase& test, std::ostream* out) { *out << test.name; }

class DriveProofTest : public TransferTest, public ::testing::WithParamInterface<ProofCase> {};

// Once back, the drive's identity is read once more, as the last command of the update: only the version
// and date of the image written make the update a success.
TEST_P(DriveProofTest, OnlyTheWrittenVersionAfterTheRestartIsASuccess) {
  const ProofCase& test = GetParam();
  drive->SetFirmwareAfterRestart(test.comesBackWith, test.other);

  EXPECT_EQ(RunFirmwareUpdate(owner), test.updated);

  const std::vector<std::string> after = PollCommandsOf(TracedCommands());
  const std::vector<std::string> expected = {TEST_UNIT_READY, TEST_UNIT_READY, TEST_UNIT_READY, TEST_UNIT_READY,
                                             POLL_INQUIRY,    READ_DRIVE_INFO, IDENTITY_READ};
  EXPECT_EQ(after, expected) << "nothing is sent after the identity read";
  EXPECT_EQ(LastTraceLine().substr(2), IDENTITY_READ + " ok 00-00-00");
  const std::vector<ShownBox> boxes = owner.Boxes();
  if (test.box.empty()) {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, test.box);
    EXPECT_EQ(boxes[0].caption, CAPTION);
    EXPECT_EQ(boxes[0].type, STOP_BOX);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ComesBackWith, DriveProofTest,
    ::testing::Values(
        ProofCase{"TheNewVersion", sim::FirmwareAfterRestart::Received, {}, true, ""},
        ProofCase{"ItsOldVersion", sim::FirmwareAfterRestart::Kept, {}, false,
                  "The drive did not take the new firmware.\r\nThe drive reports version 1.00 09/12/01; the version "
                  "written is 1.03 10/01/29."},
        ProofCase{"AThirdVersion", sim::FirmwareAfterRestart::Other, {"1.05", "10/03/01"}, false,
                  "The drive did not take the new firmware.\r\nThe drive reports version 1.05 10/03/01; the version "
                  "written is 1.03 10/01/29."}),
    CaseName());

// --- failures by position ----------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::vector<sim::Fault> faults;
  bool updated;
  // The whole text of the one box shown ("" = none).
  std::string box;
  // The last command sent, as the trace shows it after the target.
  std::string lastCommand;
  bool interim;
};
void PrintTo(const FailureCase& test, std::ostream* out) { *out << test.name; }

constexpr char COMMAND_ERROR[] = "command error occured\r\n";

class FailurePositionTest : public TransferTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailurePositionTest, EndsWithItsMessageSendsNothingMoreAndClosesTheFiles) {
  const FailureCase& test = GetParam();
  for (const sim::Fault& fault : test.faults) drive->AddFault(fault);
  const bool result = RunFirmwareUpdate(owner);

  EXPECT_EQ(result, test.updated);
  const std::string& box = test.box;
  const std::vector<ShownBox> boxes = owner.Boxes();
  if (box.empty()) {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, box);
    EXPECT_EQ(boxes[0].caption, CAPTION);
    EXPECT_EQ(boxes[0].type, STOP_BOX);
  }
  const std::string last = LastTraceLine();
  EXPECT_EQ(last.substr(last.find(' ') + 1, test.lastCommand.size()), test.lastCommand);
  EXPECT_EQ(files.OpenFiles(), 0u);
  for (const std::string& path : {MainImagePath, LoaderImagePath}) {
    if (!std::filesystem::exists(path)) continue;
    platform::Files& native = *platform::NativeSeams().files;
    const platform::FileRef reopened = native.OpenExclusive(path);
    EXPECT_NE(reopened, platform::NO_FILE) << path << " is still held";
    native.Close(reopened);
  }
  EXPECT_EQ(owner.PostedTransferStarted(), test.interim);
  EXPECT_TRUE(owner.Posts().empty() || owner.PostedTransferStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FailurePositionTest,
    ::testing::Values(
        FailureCase{"HeaderRead", {sim::FailNth(0x3C, 1, HARDWARE_ERROR, 0xF1)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 3c 02 f1 00 00 00 00 00 30 00 00 00 \r\nSense Code : 04-44-00\r\n",
                    "3c 02 f1 00 00 00 00 00 30 00 00 00 in 48 fail 04-44-00", false},
        FailureCase{"EjectWithoutMediumGoesOn", {sim::FailNth(0x1B, 1, sim::SENSE_MEDIUM_NOT_PRESENT)}, true, "",
                    IDENTITY_READ + " ok", true},
        FailureCase{"EjectWithAnotherSense", {sim::FailNth(0x1B, 1, sim::SENSE_INVALID_FIELD_IN_CDB)}, false, "",
                    EJECT + " fail 05-24-00", false},
        FailureCase{"StateBeforeTheLoader", {sim::FailNth(0x3C, 2, HARDWARE_ERROR, 0xF1)}, false, "",
                    READ_DRIVE_INFO + " fail 04-44-00", false},
        FailureCase{"StateBeforeTheMainImage", {sim::FailNth(0x3C, 3, HARDWARE_ERROR, 0xF1)}, false, "",
                    READ_DRIVE_INFO + " fail 04-44-00", false},
        FailureCase{"IdentityBeforeTheLoader", {sim::FailNth(0x3B, 1, WRITE_ERROR, 0xFF)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 3b 05 ff 00 00 00 00 01 00 00 00 00 \r\nSense Code : 03-0c-00\r\n",
                    IDENTITY_BLOCK + " fail 03-0c-00", false},
        FailureCase{"IdentityBeforeTheMainImage", {sim::FailNth(0x3B, 2, WRITE_ERROR, 0xFF)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 3b 05 ff 00 00 00 00 01 00 00 00 00 \r\nSense Code : 03-0c-00\r\n",
                    IDENTITY_BLOCK + " fail 03-0c-00", false},
        FailureCase{"IdentityAfterTheMainImage", {sim::FailNth(0x3B, 3, WRITE_ERROR, 0xFF)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 3b 05 ff 00 00 00 00 01 00 00 00 00 \r\nSense Code : 03-0c-00\r\n",
                    IDENTITY_BLOCK + " fail 03-0c-00", true},
        FailureCase{"LoaderBlock", {sim::FailNth(0x3B, 2, WRITE_ERROR, 0xFE)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 3b 05 fe 00 80 00 00 80 00 00 00 00 \r\nSense Code : 03-0c-00\r\n",
                    LoaderBlock(32768, 32768) + " fail 03-0c-00", false},
        FailureCase{"MainBlockInTheMiddle", {sim::FailNth(0x3B, 4000, WRITE_ERROR, 0xF0)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 3b 05 f0 0f 9f 00 00 01 00 00 00 00 \r\nSense Code : 03-0c-00\r\n",
                    MainBlock(3999 * 256) + " fail 03-0c-00", true},
        // Both commands of the first poll cycle fail with a sense other than "not ready, offline".
        FailureCase{"PollCycle", {sim::FailNth(0x00, 3, HARDWARE_ERROR), sim::FailNth(0x12, 1, HARDWARE_ERROR)}, false, "",
                    POLL_INQUIRY + " fail 04-44-00", true},
        // The drive is back (the poll's INQUIRY answered) but does not say who it is: nothing proves the update.
        FailureCase{"IdentityReadAfterTheRestart", {sim::FailNth(0x12, 2, HARDWARE_ERROR)}, false,
                    std::string(COMMAND_ERROR) + "Command    : 12 00 00 00 fe 00 00 00 00 00 00 00 \r\nSense Code : 04-44-00\r\n",
                    IDENTITY_READ + " fail 04-44-00", true}),
    CaseName());

// --- the bytes reported as written ------------------------------------------------------------------

struct ProgressCase {
  const char* name;
  std::vector<sim::Fault> faults;
  // The last report for each image (0 = none), and how many reports the main image got.
  std::uint32_t lastLoader;
  std::uint32_t lastMain;
  std::size_t mainReports;
};
void PrintTo(const ProgressCase& test, std::ostream* out) { *out << test.name; }

class ProgressReportTest : public TransferTest, public ::testing::WithParamInterface<ProgressCase> {};

// Every report follows a block the drive accepted: each image's count grows block by block, never past
// the image, and a failing block is never counted.
TEST_P(ProgressReportTest, CountsOnlyTheBytesTheDriveAcceptedImageByImage) {
  const ProgressCase& test = GetParam();
  for (const sim::Fault& fault : test.faults) drive->AddFault(fault);
  RunFirmwareUpdate(owner);

  std::uint32_t lastLoader = 0;
  std::uint32_t lastMain = 0;
  std::size_t mainReports = 0;
  for (const TransferProgress& report : owner.Progress()) {
    const bool loader = report.image == ImageKind::Loader;
    std::uint32_t& last = loader ? lastLoader : lastMain;
    EXPECT_EQ(report.total, loader ? LOADER_IMAGE_SIZE : MAIN_IMAGE_SIZE);
    EXPECT_GT(report.written, last);
    EXPECT_LE(report.written, report.total);
    if (!loader) {
      EXPECT_EQ(lastLoader, LOADER_IMAGE_SIZE) << "the main image only after the whole loader";
      EXPECT_EQ(report.written - last, MAIN_BLOCK_SIZE);
      ++mainReports;
    }
    last = report.written;
  }
  EXPECT_EQ(lastLoader, test.lastLoader);
  EXPECT_EQ(lastMain, test.lastMain);
  EXPECT_EQ(mainReports, test.mainReports);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, ProgressReportTest,
    ::testing::Values(
        ProgressCase{"WholeUpdate", {}, LOADER_IMAGE_SIZE, MAIN_IMAGE_SIZE, MAIN_BLOCKS},
        ProgressCase{"SecondLoaderBlockFails", {sim::FailNth(0x3B, 2, WRITE_ERROR, 0xFE)}, LOADER_BLOCK_SIZE, 0, 0},
        ProgressCase{"MainBlockInTheMiddleFails", {sim::FailNth(0x3B, 4000, WRITE_ERROR, 0xF0)}, LOADER_IMAGE_SIZE,
                     3999 * MAIN_BLOCK_SIZE, 3999},
        ProgressCase{"LastMainBlockFails", {sim::FailNth(0x3B, MAIN_BLOCKS, WRITE_ERROR, 0xF0)}, LOADER_IMAGE_SIZE,
                     MAIN_IMAGE_SIZE - MAIN_BLOCK_SIZE, MAIN_BLOCKS - 1},
        ProgressCase{"IdentityAfterTheMainImageFails", {sim::FailNth(0x3B, 3, WRITE_ERROR, 0xFF)}, LOADER_IMAGE_SIZE,
                     MAIN_IMAGE_SIZE, MAIN_BLOCKS}),
    CaseName());

// --- the wait for the drive's restart -----------------------------------------------------------------


TEST_F(TransferTest, DriveThatStaysOfflinePastTheLimitFailsTheUpdate) {
  drive->SetBusyPolls(1000000);
  EXPECT_FALSE(RunFirmwareUpdate(owner));
  EXPECT_TRUE(owner.Boxes().empty());
  EXPECT_EQ(clock.SleptMs(), static_cast<std::uint64_t>(DRIVE_RESTART_LIMIT.count()));
  const std::vector<std::string> polls = PollCommandsOf(TracedCommands());
  EXPECT_EQ(polls.size(), static_cast<std::size_t>(DRIVE_RESTART_LIMIT / DRIVE_POLL_INTERVAL));
  EXPECT_TRUE(std::ranges::all_of(polls, [](const std::string& command) { return command == TEST_UNIT_READY; }));
}

TEST_F(TransferTest, DriveThatComesBackAfterManyPollsIsUpdated) {
  constexpr unsigned BUSY_POLLS = 5000;
  drive->SetBusyPolls(BUSY_POLLS);
  EXPECT_TRUE(RunFirmwareUpdate(owner));
  EXPECT_EQ(clock.SleepCount(), BUSY_POLLS + 1);
  EXPECT_EQ(drive->Revision(), "1.03");
}

TEST_F(TransferTest, InquiryAnsweringOfflineKeepsThePollGoing) {
  // The first cycle's TEST UNIT READY fails otherwise, so INQUIRY is asked and answers "offline".
  drive->SetBusyPolls(2);
  drive->AddFault(sim::FailNth(0x00, 3, POWER_ON_RESET));
  EXPECT_TRUE(RunFirmwareUpdate(owner));
  const std::vector<std::string> expected = {TEST_UNIT_READY, POLL_INQUIRY,    TEST_UNIT_READY, TEST_UNIT_READY,
                                             POLL_INQUIRY,    READ_DRIVE_INFO, IDENTITY_READ};
  EXPECT_EQ(PollCommandsOf(TracedCommands()), expected);
  EXPECT_EQ(clock.SleepCount(), 3u);
}

}  // namespace
}  // namespace hlx::update_test
