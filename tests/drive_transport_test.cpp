// The transport: transfer buffers, the choice of access method, the request blocks as the seams receive
// them, how each outcome of a request is judged, and the sense bytes that the last request leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "drive/scsi_transport.h"
#include "tests/drive_test_fixture.h"

namespace hlx::drive_test {
namespace {

using platform::fake::AspiAnswer;

// Twelve distinct, non-zero bytes, so that a byte left out or moved shows.
constexpr CommandBlock EVERY_BYTE_SET = {0x3B, 0x05, 0xF0, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09};

constexpr std::size_t PAGE_SIZE = 4096;

// ---------------------------------------------------------------------------------------------------
using TransferBuffersTest = DriveFixture;

// Each buffer must be non-null, start on a page boundary, read as zero across all
// TRANSFER_BUFFER_SIZE bytes (2 * 1024 * 1024 = 2097152), and not overlap the other one; the
// fixture's constructor has already run AllocateTransferBuffers.
TEST_F(TransferBuffersTest, AreTwoSeparatePageAlignedZeroedBuffersOfTwoMebibytes) {
  ASSERT_NE(ReadBuffer, nullptr);
  ASSERT_NE(WriteBuffer, nullptr);
  EXPECT_EQ(TRANSFER_BUFFER_SIZE, 2u * 1024 * 1024);
  for (const std::uint8_t* buffer : {ReadBuffer, WriteBuffer}) {
    // An address is page-aligned when its remainder modulo 4096 is zero, so a buffer starting 16
    // bytes past a page boundary leaves 16 and fails.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % PAGE_SIZE, 0u);
    EXPECT_TRUE(std::all_of(buffer, buffer + TRANSFER_BUFFER_SIZE, [](std::uint8_t b) { return b == 0; }));
  }
  // Two ranges are disjoint exactly when one ends at or before the other begins: with 2097152-byte
  // buffers, a write buffer exactly 2097152 bytes after the read buffer passes, and one only 4096
  // bytes after it fails.
  EXPECT_TRUE(ReadBuffer + TRANSFER_BUFFER_SIZE <= WriteBuffer || WriteBuffer + TRANSFER_BUFFER_SIZE <= ReadBuffer);
}

// A second allocation must be a no-op: the pointers stay the same and the 0xAA written before it
// survives, so allocating again never hands out fresh zeroed memory.
TEST_F(TransferBuffersTest, AllocatingAgainKeepsTheBuffersAndReleasingClearsThem) {
  std::uint8_t* const read = ReadBuffer;
  std::uint8_t* const write = WriteBuffer;
  read[0] = 0xAA;
  ASSERT_TRUE(AllocateTransferBuffers());
  EXPECT_EQ(ReadBuffer, read);
  EXPECT_EQ(WriteBuffer, write);
  EXPECT_EQ(ReadBuffer[0], 0xAA);

  // Release must null both pointers, which is what later code checks to refuse a data phase
  // without buffers.
  ReleaseTransferBuffers();
  EXPECT_EQ(ReadBuffer, nullptr);
  EXPECT_EQ(WriteBuffer, nullptr);
  ReleaseTransferBuffers();  // harmless when nothing is allocated
}

// ---------------------------------------------------------------------------------------------------
struct AccessChoice {
  const char* name;
  // The platform id that the fake system facts report; in the cases below 1 selects ASPI, 2
  // selects pass-through, 0 chooses nothing and 3 leaves the method as it was.
  int platformId;
  bool aspiLoadable;
  int methodBefore;
  int methodAfter;
  // How many times ChooseAccessMethod must try to load the ASPI layer: once for platform 1, never
  // otherwise.
  int loadCalls;
};

class AccessMethodTest : public DriveFixture, public ::testing::WithParamInterface<AccessChoice> {};

// ChooseAccessMethod reads only the fake facts and the fake layer. The layer counts as loaded only
// if it was loadable and a load was tried, so on platform 1 with no loadable layer the method is
// still ACCESS_ASPI after one failed load.
TEST_P(AccessMethodTest, FollowsThePlatformId) {
  const AccessChoice& c = GetParam();
  facts.platformId = c.platformId;
  aspi.SetLoadable(c.aspiLoadable);
  AccessMethod = c.methodBefore;

  ChooseAccessMethod();

  EXPECT_EQ(AccessMethod, c.methodAfter);
  EXPECT_EQ(aspi.LoadCalls(), c.loadCalls);
  EXPECT_EQ(aspi.IsLoaded(), c.aspiLoadable && c.loadCalls > 0);
}

// The unknown-platform case starts from ACCESS_PASSTHROUGH so that leaving the method untouched
// can be told apart from resetting it to ACCESS_NONE.
INSTANTIATE_TEST_SUITE_P(
    Platforms, AccessMethodTest,
    ::testing::Values(AccessChoice{"OlderLineLoadsAspi", 1, true, ACCESS_NONE, ACCESS_ASPI, 1},
                      AccessChoice{"OlderLineWithoutAspiStillChoosesAspi", 1, false, ACCESS_NONE, ACCESS_ASPI, 1},
                      AccessChoice{"NtLineChoosesPassThrough", 2, true, ACCESS_NONE, ACCESS_PASSTHROUGH, 0},
                      AccessChoice{"UnreadablePlatformLeavesNone", 0, true, ACCESS_NONE, ACCESS_NONE, 0},
                      AccessChoice{"UnknownPlatformLeavesTheMethod", 3, true, ACCESS_PASSTHROUGH, ACCESS_PASSTHROUGH, 0}),
    CaseName());

// ---------------------------------------------------------------------------------------------------
struct DirectionCase {
  const char* name;
  TransferDirection direction;
  int cdbLength;
  std::uint32_t transferLength;
  bool usesReadBuffer;   // pass-through: data-in into ReadBuffer, else data-out from WriteBuffer
  // The flag byte that the ASPI record must carry for the direction: 0x48 for data-in, 0x50 for
  // data-out and 0x40 without data.
  std::uint8_t aspiFlags;
};

// The data-out case moves 4608 bytes so that its first and last bytes lie far apart; the no-data
// case uses a 6-byte command and length zero.
const DirectionCase DIRECTION_CASES[] = {
    {"DataIn", DIR_IN, 12, 48, true, 0x48},
    {"DataOut", DIR_OUT, 12, 4608, false, 0x50},
    {"NoData", DIR_NONE, 6, 0, false, 0x40},
};

class RequestBlockTest : public DriveFixture, public ::testing::WithParamInterface<DirectionCase> {};

// Expected: zero status and address fields, a sense length of 18, a timeout of 120, a sense offset
// that points into the same block, and command bytes past CDB_SIZE left zero; any field
// SendCommand forgets shows up as the 0xCC filler.
TEST_P(RequestBlockTest, PassThroughBlockIsClearedAndFilledCompletely) {
  const DirectionCase& c = GetParam();
  UsePassThrough();
  std::memset(&PassThroughRequest, 0xCC, sizeof(PassThroughRequest));  // left over from an earlier request
  WriteBuffer[0] = 0x5A;
  // Marks the first and last byte of the data range so the recorded copy must span the whole
  // transfer; with length zero index 0 is used, because transferLength - 1 would wrap around to a
  // huge index.
  WriteBuffer[c.transferLength == 0 ? 0 : c.transferLength - 1] = 0xA5;

  ASSERT_TRUE(SendCommand(c.cdbLength, c.direction, c.transferLength, EVERY_BYTE_SET));

  const auto calls = volumes.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].volume, TEST_VOLUME);
  const platform::PassThroughRequestBlock& block = calls[0].block;
  const platform::ScsiPassThroughDirect& sptd = block.Sptd;
  EXPECT_EQ(sptd.Length, sizeof(platform::ScsiPassThroughDirect));
  EXPECT_EQ(sptd.ScsiStatus, 0);
  EXPECT_EQ(sptd.PathId, 0);
  EXPECT_EQ(sptd.TargetId, 0);
  EXPECT_EQ(sptd.Lun, 0);
  EXPECT_EQ(sptd.CdbLength, c.cdbLength);
  EXPECT_EQ(sptd.SenseInfoLength, 18);
  // A request without data travels as data-out from WriteBuffer with length zero, which is why the
  // NoData case sets usesReadBuffer to false.
  EXPECT_EQ(sptd.DataIn, c.usesReadBuffer ? platform::SCSI_IOCTL_DATA_IN : platform::SCSI_IOCTL_DATA_OUT);
  EXPECT_EQ(sptd.DataBuffer, c.usesReadBuffer ? ReadBuffer : WriteBuffer);
  EXPECT_EQ(sptd.DataTransferLength, c.transferLength);
  EXPECT_EQ(sptd.TimeOutValue, 120u);
  // offsetof gives the distance from the start of the block to SenseBuffer, so the drive's sense
  // lands in the block's own sense array, which is read after the call.
  EXPECT_EQ(sptd.SenseInfoOffset, offsetof(platform::PassThroughRequestBlock, SenseBuffer));
  EXPECT_TRUE(std::equal(EVERY_BYTE_SET.begin(), EVERY_BYTE_SET.end(), sptd.Cdb));
  EXPECT_TRUE(std::all_of(sptd.Cdb + CDB_SIZE, std::end(sptd.Cdb), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(block.Filler, 0u);
  EXPECT_TRUE(std::all_of(std::begin(block.SenseBuffer), std::end(block.SenseBuffer), [](std::uint8_t b) { return b == 0; }));

  // The recording seam copies data-out bytes at call time, so comparing them with WriteBuffer
  // proves the whole range was handed over.
  if (c.usesReadBuffer) {
    EXPECT_TRUE(calls[0].dataOut.empty());
  } else {
    ASSERT_EQ(calls[0].dataOut.size(), c.transferLength);
    EXPECT_TRUE(std::equal(calls[0].dataOut.begin(), calls[0].dataOut.end(), WriteBuffer));
  }
}

// By default the record goes to TargetAddress (2, 5, 1), not to ScanAddress. The statuses, sense
// bytes and the command byte past the twelve that are set before the call must reach the layer
// unchanged, so SendCommand overwrites only the fields it owns.
TEST_P(RequestBlockTest, AspiRecordNamesTheJobsDriveAndKeepsWhatTheLayerWrote) {
  const DirectionCase& c = GetParam();
  UseAspi();
  TargetAddress = ScsiAddress{2, 5, 1};
  ScanAddress = ScsiAddress{7, 6, 0};
  // What the layer left in the record after an earlier request.
  AspiRequest.SRB_HaStat = 0x11;
  AspiRequest.SRB_TargStat = 0x02;
  AspiRequest.SenseArea[SENSE_KEY_BYTE] = 0x06;
  AspiRequest.SenseArea[23] = 0x77;
  AspiRequest.CDBByte[15] = 0x99;

  ASSERT_TRUE(SendCommand(c.cdbLength, c.direction, c.transferLength, EVERY_BYTE_SET));

  const auto requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].command, platform::SC_EXEC_SCSI_CMD);
  const platform::SrbExecScsiCmd& srb = requests[0].exec;
  EXPECT_EQ(srb.SRB_Cmd, 2);
  EXPECT_EQ(srb.SRB_HaId, 2);
  EXPECT_EQ(srb.SRB_Target, 5);
  EXPECT_EQ(srb.SRB_Lun, 1);
  EXPECT_EQ(srb.SRB_Flags, c.aspiFlags);
  // Without a data phase the record's buffer pointer must be null, not either of the transfer
  // buffers.
  const std::uint8_t* expectedBuffer = c.direction == DIR_IN ? ReadBuffer : c.direction == DIR_OUT ? WriteBuffer : nullptr;
  // The record is packed: its wider fields are read by value, never bound to a reference.
  const std::uint8_t* const sentBuffer = srb.SRB_BufPointer;
  const std::uint32_t sentLength = srb.SRB_BufLen;
  EXPECT_EQ(sentBuffer, expectedBuffer);
  EXPECT_EQ(sentLength, c.transferLength);
  // The ASPI record asks for 22 sense bytes, while the pass-through block asks for 18.
  EXPECT_EQ(srb.SRB_SenseLen, 22);
  EXPECT_EQ(srb.SRB_CDBLen, c.cdbLength);
  EXPECT_TRUE(std::equal(EVERY_BYTE_SET.begin(), EVERY_BYTE_SET.end(), srb.CDBByte));
  EXPECT_EQ(srb.CDBByte[15], 0x99);
  EXPECT_EQ(srb.SRB_HaStat, 0x11);
  EXPECT_EQ(srb.SRB_TargStat, 0x02);
  EXPECT_EQ(srb.SenseArea[SENSE_KEY_BYTE], 0x06);
  EXPECT_EQ(srb.SenseArea[23], 0x77);

  // One completion event is created per request and handed to the layer through SRB_PostProc (the
  // 1 expected here is the only event the fake made). It is closed again before SendCommand
  // returns, after one wait bounded by ASPI_COMPLETION_TIMEOUT_MS.
  ASSERT_EQ(aspi.EventsCreated(), 1);
  EXPECT_EQ(reinterpret_cast<platform::AspiEvent>(srb.SRB_PostProc), 1);
  EXPECT_EQ(aspi.EventsOpen(), 0);
  ASSERT_EQ(aspi.WaitTimeouts().size(), 1u);
  EXPECT_EQ(aspi.WaitTimeouts()[0], platform::Milliseconds{ASPI_COMPLETION_TIMEOUT_MS});
}

INSTANTIATE_TEST_SUITE_P(Directions, RequestBlockTest, ::testing::ValuesIn(DIRECTION_CASES),
                         CaseName());

using AddressingTest = DriveFixture;

// Addressing::ScanAddress switches all three address fields to ScanAddress (7, 6, 3); each field
// is checked, so a mix of the two addresses would show.
TEST_F(AddressingTest, ScanAddressedAspiRequestGoesToTheScanAddress) {
  UseAspi();
  TargetAddress = ScsiAddress{2, 5, 1};
  ScanAddress = ScsiAddress{7, 6, 3};

  ASSERT_TRUE(SendCommand(6, DIR_IN, 254, EVERY_BYTE_SET, Addressing::ScanAddress));

  const auto requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].exec.SRB_HaId, 7);
  EXPECT_EQ(requests[0].exec.SRB_Target, 6);
  EXPECT_EQ(requests[0].exec.SRB_Lun, 3);
}

// The pass-through path always sends to DriveHandle: the addressing argument has no effect there,
// and the ASPI layer is never called.
TEST_F(AddressingTest, PassThroughIgnoresTheAspiAddressing) {
  UsePassThrough();
  ASSERT_TRUE(SendCommand(6, DIR_IN, 254, EVERY_BYTE_SET, Addressing::ScanAddress));
  ASSERT_EQ(volumes.Calls().size(), 1u);
  EXPECT_EQ(volumes.Calls()[0].volume, TEST_VOLUME);
  EXPECT_TRUE(aspi.Requests().empty());
}

// Only ACCESS_ASPI selects the ASPI layer: with ACCESS_NONE and a loaded layer the request still
// goes through the pass-through seam.
TEST_F(AddressingTest, AnyMethodOtherThanAspiTakesThePassThroughPath) {
  AccessMethod = ACCESS_NONE;
  DriveHandle = TEST_VOLUME;
  aspi.SetLoadable(true);
  aspi.Load();
  EXPECT_TRUE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(volumes.Calls().size(), 1u);
  EXPECT_TRUE(aspi.Requests().empty());
}

// ---------------------------------------------------------------------------------------------------
struct PassThroughOutcome {
  const char* name;
  // Refusals that the recording seam returns for successive calls, one per call; once they run
  // out, calls are answered with scsiStatus.
  std::vector<std::uint32_t> errors;
  std::uint8_t scsiStatus;
  std::size_t calls;
  int lastStatus;
  bool refused;  // no status came back from the drive
};

class PassThroughOutcomeTest : public DriveFixture, public ::testing::WithParamInterface<PassThroughOutcome> {};

// An IO_DEVICE refusal is followed by exactly one repeat, and any refusal of the repeat ends the
// request as SS_ERR and refused. Trace for {IO_DEVICE, GEN_FAILURE}: call 1 is refused with
// IO_DEVICE and repeated, call 2 is refused with GEN_FAILURE, so the request stops after 2 calls.
// A returned status byte is judged at once: GOOD gives SS_COMP and CHECK CONDITION gives SS_ERR,
// neither counted as refused.
TEST_P(PassThroughOutcomeTest, IsJudgedByRefusalsAndStatusByte) {
  const PassThroughOutcome& c = GetParam();
  UsePassThrough();
  for (std::uint32_t error : c.errors) volumes.QueueErrors({error});
  volumes.AnswerWith(c.scsiStatus);

  const bool completed = SendCommand(12, DIR_OUT, 256, EVERY_BYTE_SET);

  EXPECT_EQ(LastStatus, c.lastStatus);
  EXPECT_EQ(completed, c.lastStatus == platform::SS_COMP);
  EXPECT_EQ(LastRequestRefused(), c.refused);
  const auto calls = volumes.Calls();
  ASSERT_EQ(calls.size(), c.calls);
  // A repeat carries exactly the block of the first call.
  for (const auto& call : calls) {
    EXPECT_EQ(call.volume, TEST_VOLUME);
    // memcmp covers every byte of the block, including filler and sense buffer, so a repeat that
    // rebuilt or touched any byte fails.
    EXPECT_EQ(std::memcmp(&call.block, &calls[0].block, sizeof(call.block)), 0);
  }
}

constexpr std::uint32_t IO_DEVICE = platform::PASSTHROUGH_ERROR_IO_DEVICE;
constexpr std::uint32_t GEN_FAILURE = platform::PASSTHROUGH_ERROR_GEN_FAILURE;
constexpr std::uint32_t INVALID_HANDLE = platform::PASSTHROUGH_ERROR_INVALID_HANDLE;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PassThroughOutcomeTest,
    ::testing::Values(
        PassThroughOutcome{"GoodStatusCompletes", {}, SCSI_STATUS_GOOD, 1, platform::SS_COMP, false},
        PassThroughOutcome{"CheckConditionFails", {}, SCSI_STATUS_CHECK_CONDITION, 1, platform::SS_ERR, false},
        PassThroughOutcome{"IoErrorThenGoodCompletes", {IO_DEVICE}, SCSI_STATUS_GOOD, 2, platform::SS_COMP, false},
        PassThroughOutcome{"IoErrorThenCheckConditionFails", {IO_DEVICE}, SCSI_STATUS_CHECK_CONDITION, 2, platform::SS_ERR, false},
        PassThroughOutcome{"TwoIoErrorsFailWithoutThirdTry", {IO_DEVICE, IO_DEVICE}, SCSI_STATUS_GOOD, 2, platform::SS_ERR, true},
        PassThroughOutcome{"IoErrorThenOtherRefusalFails", {IO_DEVICE, GEN_FAILURE}, SCSI_STATUS_GOOD, 2, platform::SS_ERR, true},
        PassThroughOutcome{"OtherRefusalFailsWithoutRepeat", {GEN_FAILURE}, SCSI_STATUS_GOOD, 1, platform::SS_ERR, true},
        PassThroughOutcome{"InvalidHandleFailsWithoutRepeat", {INVALID_HANDLE}, SCSI_STATUS_GOOD, 1, platform::SS_ERR, true}),
    CaseName());

using PassThroughRefusalTest = DriveFixture;

// LastStatus is preset to SS_COMP so that a stale value cannot pass. Without an open volume
// SendCommand fails before calling the seam and sets SS_ERR and refused.
TEST_F(PassThroughRefusalTest, WithoutAnOpenVolumeNothingIsSent) {
  UsePassThrough();
  DriveHandle = platform::NO_VOLUME;
  LastStatus = platform::SS_COMP;
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastStatus, platform::SS_ERR);
  EXPECT_TRUE(LastRequestRefused());
  EXPECT_TRUE(volumes.Calls().empty());
  // The failure report still names the command that was asked for.
  EXPECT_EQ(LastCommandBlock(), EVERY_BYTE_SET);
}

// One byte past TRANSFER_BUFFER_SIZE (2097153) is refused before the seam is called, because the
// data would run past the buffer.
TEST_F(PassThroughRefusalTest, DataPhaseOutsideTheTransferBufferIsNotSent) {
  UsePassThrough();
  EXPECT_FALSE(SendCommand(12, DIR_OUT, TRANSFER_BUFFER_SIZE + 1, EVERY_BYTE_SET));
  EXPECT_EQ(LastStatus, platform::SS_ERR);

  // With the buffers released their pointers are null, so even a 48-byte data-in is refused.
  ReleaseTransferBuffers();
  EXPECT_FALSE(SendCommand(12, DIR_IN, 48, EVERY_BYTE_SET));
  EXPECT_EQ(LastStatus, platform::SS_ERR);
  EXPECT_TRUE(volumes.Calls().empty());

  // Without a data phase no buffer is needed.
  EXPECT_TRUE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(volumes.Calls().size(), 1u);
}

// ---------------------------------------------------------------------------------------------------
struct AspiOutcome {
  const char* name;
  AspiAnswer answer;
  int lastStatus;
  // Bounded waits expected: one when the layer takes the request to finish later, none when it
  // answers in the call itself.
  std::size_t waits;
  bool refused;  // no answer of the target came back
};

// The request does complete, but a non-zero host-adapter status makes LastRequestRefused report
// that no target answer came back.
AspiAnswer AdapterFailure() {
  AspiAnswer answer = AspiAnswer::Completed(platform::SS_ERR);
  answer.adapterStatus = 0x11;  // selection time-out: the target never answered
  return answer;
}

class AspiOutcomeTest : public DriveFixture, public ::testing::WithParamInterface<AspiOutcome> {};

// A signalled answer costs exactly one wait of ASPI_COMPLETION_TIMEOUT_MS; an answer given in the
// call itself costs none. The refused flag follows the table, not LastStatus: a plain SS_ERR is
// not refused, but an adapter failure with the same SS_ERR is. An immediate SS_COMP counts as
// completed without any wait.
TEST_P(AspiOutcomeTest, IsTheLayersStatusAndNeverAnUnboundedWait) {
  const AspiOutcome& c = GetParam();
  UseAspi();
  aspi.QueueAnswers({c.answer});

  const bool completed = SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET);

  EXPECT_EQ(LastStatus, c.lastStatus);
  EXPECT_EQ(completed, c.lastStatus == platform::SS_COMP);
  EXPECT_EQ(LastRequestRefused(), c.refused);
  EXPECT_EQ(aspi.Requests().size(), 1u);
  const auto waits = aspi.WaitTimeouts();
  ASSERT_EQ(waits.size(), c.waits);
  for (const auto timeout : waits) EXPECT_EQ(timeout, platform::Milliseconds{ASPI_COMPLETION_TIMEOUT_MS});
  EXPECT_EQ(aspi.EventsCreated(), 1);
  EXPECT_EQ(aspi.EventsOpen(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AspiOutcomeTest,
    ::testing::Values(
        AspiOutcome{"SignalledCompletion", AspiAnswer::Completed(platform::SS_COMP), platform::SS_COMP, 1, false},
        AspiOutcome{"SignalledError", AspiAnswer::Completed(platform::SS_ERR), platform::SS_ERR, 1, false},
        AspiOutcome{"SignalledAdapterFailure", AdapterFailure(), platform::SS_ERR, 1, true},
        AspiOutcome{"SignalledNoDevice", AspiAnswer::Completed(platform::SS_NO_DEVICE), platform::SS_NO_DEVICE, 1, true},
        AspiOutcome{"RefusedAtOnce", AspiAnswer::Refused(platform::SS_INVALID_HA), platform::SS_INVALID_HA, 0, true},
        AspiOutcome{"RefusedWithError", AspiAnswer::Refused(platform::SS_ERR), platform::SS_ERR, 0, true},
        AspiOutcome{"CompletedAtOnce", AspiAnswer::Refused(platform::SS_COMP), platform::SS_COMP, 0, false}),
    CaseName());

// --- a request that outlives its wait --------------------------------------------------------------
using AspiAbortTest = DriveFixture;

// Wait lengths in the order the fake records them; ONLY_LOOK is a zero-millisecond wait, which
// checks the event without blocking.
constexpr platform::Milliseconds COMPLETION_WAIT{ASPI_COMPLETION_TIMEOUT_MS};
constexpr platform::Milliseconds ABORT_WAIT{ASPI_ABORT_TIMEOUT_MS};
constexpr platform::Milliseconds ONLY_LOOK{0};

// The first request never signals, so after COMPLETION_WAIT SendCommand sends SC_ABORT_SRB to
// adapter 2, naming the record it gave the layer, and then waits ABORT_WAIT. The fake finishes the
// aborted request within that wait, so the result is SS_ABORTED and refused, and the next request
// goes out as an ordinary exec.
TEST_F(AspiAbortTest, RequestPastItsWaitIsAbortedAndItsRecordServesAgainOnlyOnceTheLayerFinishedIt) {
  UseAspi();
  TargetAddress = ScsiAddress{2, 5, 0};
  aspi.QueueAnswers({AspiAnswer::UntilAborted(), AspiAnswer::Completed()});

  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastStatus, platform::SS_ABORTED);
  EXPECT_TRUE(LastRequestRefused());
  auto requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[1].command, platform::SC_ABORT_SRB);
  EXPECT_EQ(requests[1].abort.SRB_HaId, 2);
  const void* const toAbort = requests[1].abort.SRB_ToAbort;
  // The abort must name the exact address the layer got with the first request; the layer was
  // given a record other than the shared AspiRequest.
  EXPECT_EQ(toAbort, requests[0].address);
  EXPECT_NE(requests[0].address, static_cast<const void*>(&AspiRequest)) << "the layer never gets the shared record";
  EXPECT_EQ(aspi.WaitTimeouts(), (std::vector<platform::Milliseconds>{COMPLETION_WAIT, ABORT_WAIT}));
  EXPECT_EQ(aspi.EventsOpen(), 0);
  // What the layer wrote when it finished the aborted request is what the last request shows.
  EXPECT_EQ(AspiRequest.SRB_Status, platform::SS_ABORTED);
  EXPECT_EQ(LastCommandBlock(), EVERY_BYTE_SET);

  EXPECT_TRUE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].command, platform::SC_EXEC_SCSI_CMD);
}

// The second request is never finished even after its abort, so SendCommand gives up and leaves
// that record and its event to the layer. Until the layer finishes it, SendCommand refuses with
// SS_ASPI_IS_BUSY and sends nothing, yet still records the new command block.
TEST_F(AspiAbortTest, RecordTheLayerKeepsIsLeftToItAndNothingIsSentUntilTheLayerFinishesIt) {
  UseAspi();
  const auto NO_MEDIUM = FixedSense(0x02, 0x3A, 0x00);
  const auto HARDWARE_ERROR = FixedSense(0x04, 0x44, 0x00);
  // The first request leaves "no medium" behind; the second one is kept by the layer through its abort,
  // which finishes it much later with other sense bytes.
  aspi.QueueAnswers({AspiAnswer::Completed(platform::SS_ERR, NO_MEDIUM),
                     AspiAnswer::NeverSignalled(platform::SS_ERR, HARDWARE_ERROR), AspiAnswer::Completed()});
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastStatus, platform::SS_ABORTED);
  EXPECT_TRUE(LastRequestRefused());
  EXPECT_EQ(aspi.EventsOpen(), 1) << "the kept request's event stays the layer's to signal";
  auto requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 3u);
  ASSERT_EQ(requests[2].command, platform::SC_ABORT_SRB);
  const void* const kept = requests[2].abort.SRB_ToAbort;
  EXPECT_EQ(kept, requests[1].address);

  // While the layer keeps it, no request reaches the layer; the report still names the command.
  const CommandBlock next = {0x00};
  // The busy refusal sends nothing, so the request count stays at 3 while the last command block
  // becomes the new one.
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, next));
  EXPECT_EQ(LastStatus, platform::SS_ASPI_IS_BUSY);
  EXPECT_TRUE(LastRequestRefused());
  EXPECT_EQ(LastCommandBlock(), next);
  EXPECT_EQ(aspi.Requests().size(), 3u);

  // The late completion lands in the kept record, never in the one the program reads.
  aspi.FinishLateRequests();
  // The late completion wrote hardware-error sense into the kept record, yet LastSense still shows
  // the 02-3A-00 that the first request left.
  EXPECT_EQ(LastSense(), (SenseBytes{0x02, 0x3A, 0x00}));

  // Once the layer has let go, requests go out again, and the kept record's event is closed.
  EXPECT_TRUE(SendCommand(6, DIR_NONE, 0, next));
  // The fourth request completes without writing sense, so the earlier 02-3A-00 stays, as it does
  // for any ASPI request that writes none.
  EXPECT_EQ(LastSense(), (SenseBytes{0x02, 0x3A, 0x00}));
  EXPECT_EQ(aspi.EventsOpen(), 0);
  requests = aspi.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].exec.CDBByte[0], next[0]);
  EXPECT_NE(requests[3].address, static_cast<const void*>(&AspiRequest));
  // Two completion waits for the first two requests, the abort wait, then two zero-length looks
  // before the fourth request's own completion wait.
  EXPECT_EQ(aspi.WaitTimeouts(), (std::vector<platform::Milliseconds>{COMPLETION_WAIT, COMPLETION_WAIT, ABORT_WAIT,
                                                                      ONLY_LOOK, ONLY_LOOK, COMPLETION_WAIT}));
}

using AspiRefusalTest = DriveFixture;

// An unloadable layer on VER_PLATFORM_WIN32_WINDOWS still selects ACCESS_ASPI. SendCommand then
// returns SS_NO_ASPI without creating an event, sending or waiting, and still records the command
// block for the failure report.
TEST_F(AspiRefusalTest, MissingLayerIsNeverCalled) {
  aspi.SetLoadable(false);
  facts.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
  ChooseAccessMethod();
  ASSERT_EQ(AccessMethod, ACCESS_ASPI);

  EXPECT_FALSE(SendCommand(6, DIR_IN, 254, EVERY_BYTE_SET, Addressing::ScanAddress));
  EXPECT_EQ(LastStatus, platform::SS_NO_ASPI);
  EXPECT_TRUE(aspi.Requests().empty());
  EXPECT_EQ(aspi.EventsCreated(), 0);
  EXPECT_TRUE(aspi.WaitTimeouts().empty());
  EXPECT_EQ(LastCommandBlock(), EVERY_BYTE_SET);
}

// If the completion event cannot be created, SendCommand fails with SS_ERR before any request
// reaches the layer.
TEST_F(AspiRefusalTest, NoCompletionEventMeansNoRequest) {
  UseAspi();
  aspi.SetEventsFail(true);
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastStatus, platform::SS_ERR);
  EXPECT_TRUE(aspi.Requests().empty());
}

// ---------------------------------------------------------------------------------------------------
using LastSenseTest = DriveFixture;

// The second answer writes no sense, so the record keeps the first request's 02-3A-00. The
// classification is therefore SENSE_NO_MEDIUM even though the command block is already the second
// one.
TEST_F(LastSenseTest, AspiKeepsThePreviousSenseWhenTheLayerWritesNone) {
  UseAspi();
  aspi.QueueAnswers({AspiAnswer::Completed(platform::SS_ERR, FixedSense(0x02, 0x3A, 0x00)),
                     AspiAnswer::Completed(platform::SS_ERR)});

  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastSense(), (SenseBytes{0x02, 0x3A, 0x00}));

  const CommandBlock second = {0x00};
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, second));
  EXPECT_EQ(LastCommandBlock(), second);
  EXPECT_EQ(LastSense(), (SenseBytes{0x02, 0x3A, 0x00}));
  EXPECT_EQ(ClassifySense(), SENSE_NO_MEDIUM);
}

// The pass-through sense buffer is zeroed for every request, so a CHECK CONDITION without sense
// reads 00-00-00 and classifies as SENSE_NONE.
TEST_F(LastSenseTest, PassThroughShowsZerosWhenTheDriveSendsNone) {
  UsePassThrough();
  volumes.AnswerWith(SCSI_STATUS_CHECK_CONDITION, FixedSense(0x02, 0x3A, 0x00));
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastSense(), (SenseBytes{0x02, 0x3A, 0x00}));

  volumes.AnswerWith(SCSI_STATUS_CHECK_CONDITION);
  EXPECT_FALSE(SendCommand(6, DIR_NONE, 0, EVERY_BYTE_SET));
  EXPECT_EQ(LastSense(), (SenseBytes{0, 0, 0}));
  EXPECT_EQ(ClassifySense(), SENSE_NONE);
}

// LastCommandBlock and ClassifySense read AspiRequest only while AccessMethod is ACCESS_ASPI; with
// any other method, including ACCESS_NONE, they read PassThroughRequest. So 06-29 in the ASPI
// record gives SENSE_POWER_ON_RESET, and 02-04-12 in the pass-through block gives
// SENSE_NOT_READY_OFFLINE.
TEST_F(LastSenseTest, AreReadFromTheBlockThatTheAccessMethodSelects) {
  const CommandBlock aspiBlock = {0x12, 0, 0, 0, 0xFE};
  const CommandBlock passThroughBlock = {0x00};
  std::copy(aspiBlock.begin(), aspiBlock.end(), AspiRequest.CDBByte);
  AspiRequest.SenseArea[SENSE_KEY_BYTE] = 0x06;
  AspiRequest.SenseArea[SENSE_ASC_BYTE] = 0x29;
  std::copy(passThroughBlock.begin(), passThroughBlock.end(), PassThroughRequest.Sptd.Cdb);
  PassThroughRequest.SenseBuffer[SENSE_KEY_BYTE] = 0x02;
  PassThroughRequest.SenseBuffer[SENSE_ASC_BYTE] = 0x04;
  PassThroughRequest.SenseBuffer[SENSE_ASCQ_BYTE] = 0x12;

  AccessMethod = ACCESS_ASPI;
  EXPECT_EQ(LastCommandBlock(), aspiBlock);
  EXPECT_EQ(ClassifySense(), SENSE_POWER_ON_RESET);
  // ACCESS_NONE is checked beside ACCESS_PASSTHROUGH because both must select the pass-through
  // block.
  for (int method : {ACCESS_NONE, ACCESS_PASSTHROUGH}) {
    AccessMethod = method;
    EXPECT_EQ(LastCommandBlock(), passThroughBlock);
    EXPECT_EQ(ClassifySense(), SENSE_NOT_READY_OFFLINE);
  }
}

// ---------------------------------------------------------------------------------------------------
struct SenseCase {
  SenseBytes sense;
  SenseClass expected;
};

// Each known code sits next to cases that differ by one ASC or ASCQ value and must classify as
// SENSE_OTHER. For example, 02-3A-00 to 02-3A-02 are no medium but 02-3A-03 is not, and 06-3A-00
// is other because the ASC alone decides nothing. SENSE_NONE needs all three bytes zero, so
// 00-00-01 is other.
TEST(ClassifySenseTest, MapsEveryKnownCodeAndNothingElse) {
  const SenseCase cases[] = {
      {{0x00, 0x00, 0x00}, SENSE_NONE},
      {{0x00, 0x00, 0x01}, SENSE_OTHER},
      {{0x00, 0x29, 0x00}, SENSE_OTHER},
      {{0x02, 0x04, 0x01}, SENSE_BECOMING_READY},
      {{0x02, 0x04, 0x02}, SENSE_INIT_REQUIRED},
      {{0x02, 0x04, 0x12}, SENSE_NOT_READY_OFFLINE},
      {{0x02, 0x04, 0x00}, SENSE_OTHER},
      {{0x02, 0x08, 0x00}, SENSE_NOT_READY_COMM_FAILURE},
      {{0x02, 0x08, 0x01}, SENSE_OTHER},
      {{0x02, 0x3A, 0x00}, SENSE_NO_MEDIUM},
      {{0x02, 0x3A, 0x01}, SENSE_NO_MEDIUM},
      {{0x02, 0x3A, 0x02}, SENSE_NO_MEDIUM},
      {{0x02, 0x3A, 0x03}, SENSE_OTHER},
      {{0x02, 0x00, 0x00}, SENSE_OTHER},
      {{0x04, 0x08, 0x01}, SENSE_COMM_TIMEOUT},
      {{0x04, 0x08, 0x00}, SENSE_OTHER},
      {{0x04, 0x4C, 0x00}, SENSE_SELF_CONFIG_FAILED},
      {{0x06, 0x28, 0x00}, SENSE_MEDIUM_CHANGED},
      {{0x06, 0x29, 0x00}, SENSE_POWER_ON_RESET},
      {{0x06, 0x29, 0x01}, SENSE_OTHER},
      {{0x06, 0x3A, 0x00}, SENSE_OTHER},
      {{0x01, 0x00, 0x00}, SENSE_OTHER},
      {{0x03, 0x0C, 0x00}, SENSE_OTHER},
      {{0x05, 0x24, 0x00}, SENSE_OTHER},
      {{0x07, 0x00, 0x00}, SENSE_OTHER},
      {{0x0B, 0x00, 0x00}, SENSE_OTHER},
      // The key is the whole byte: upper bits set make it an unknown key.
      {{0x25, 0x00, 0x00}, SENSE_OTHER},
      {{0x80, 0x00, 0x00}, SENSE_OTHER},
      {{0x82, 0x3A, 0x00}, SENSE_OTHER},
      {{0x22, 0x04, 0x12}, SENSE_OTHER},
      {{0xF0, 0x00, 0x00}, SENSE_OTHER},
  };
  // A failed case prints its own key, ASC and ASCQ in hex, so the message names the table entry
  // without any index.
  for (const SenseCase& c : cases) {
    EXPECT_EQ(ClassifySense(c.sense), c.expected)
        << std::hex << "sense " << int{c.sense.key} << '-' << int{c.sense.asc} << '-' << int{c.sense.ascq};
  }
}

}  // namespace
}  // namespace hlx::drive_test
