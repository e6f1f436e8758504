// The failure report read after any request: whatever the drive, the driver or the ASPI layer wrote into
// the last request (status, sense bytes, data), the report is exactly two lines of the fixed wording and
// names the command block that was sent.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <string>

#include "drive/command_failure.h"
#include "drive/discovery.h"
#include "drive/scsi_transport.h"
#include "fuzz/scripted_drive.h"
#include "platform/platform.h"

namespace hlx::fuzz {
namespace {

constexpr int CDB_LENGTHS[] = {6, 10, 12};
constexpr TransferDirection DIRECTIONS[] = {DIR_IN, DIR_OUT, DIR_NONE};
// A few requests in a row, so that what one request leaves in the records meets the next one.
constexpr int MAX_REQUESTS = 4;
// Transfers stay small to keep the runs fast; a length beyond the buffers is still tried.
constexpr std::uint32_t MAX_SMALL_TRANSFER = 512;

// The report as it must read for this block and these sense bytes.
std::string ExpectedReport(const CommandBlock& cdb, const SenseBytes& sense) {
  std::string report = "Command    : ";
  char hex[4];
  for (const std::uint8_t byte : cdb) {
    std::snprintf(hex, sizeof(hex), "%02x ", unsigned{byte});
    report += hex;
  }
  char senseText[16];
  std::snprintf(senseText, sizeof(senseText), "%02x-%02x-%02x", unsigned{sense.key}, unsigned{sense.asc},
                unsigned{sense.ascq});
  return report + "\r\nSense Code : " + senseText + "\r\n";
}

std::uint32_t TransferLength(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange(0, 15) == 0) return input.ConsumeIntegral<std::uint32_t>();
  return input.ConsumeIntegralInRange<std::uint32_t>(0, MAX_SMALL_TRANSFER);
}

void SendAndReport(FuzzedDataProvider& input) {
  CommandBlock cdb{};
  for (std::uint8_t& byte : cdb) byte = input.ConsumeIntegral<std::uint8_t>();
  const int cdbLength = input.PickValueInArray(CDB_LENGTHS);
  const TransferDirection direction = input.PickValueInArray(DIRECTIONS);
  const std::uint32_t length = TransferLength(input);
  const Addressing addressing = input.ConsumeBool() ? Addressing::ScanAddress : Addressing::SelectedDrive;
  SendCommand(cdbLength, direction, length, cdb, addressing);

  std::string report;
  FormatCommandFailure(report);
  Require(LastCommandBlock() == cdb, "the last request does not name the command block that was sent");
  Require(report == ExpectedReport(cdb, LastSense()), "the failure report does not read as it must");
  ClassifySense();
}

}  // namespace
}  // namespace hlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hlx;
  FuzzedDataProvider input(data, size);
  fuzz::ScriptedSystem system(input);
  system.PickAccessMethod();
  if (AccessMethod == ACCESS_PASSTHROUGH) DriveHandle = system.volumes.Open('E');
  TargetAddress = ScsiAddress{input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>(), 0};
  ScanAddress = ScsiAddress{input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>(), 0};

  const int requests = input.ConsumeIntegralInRange(1, fuzz::MAX_REQUESTS);
  for (int i = 0; i < requests; ++i) fuzz::SendAndReport(input);

  fuzz::Require(system.aspi.OnlyHeldEventOpen(), "an ASPI completion event was left open");
  CloseDriveHandle();
  return 0;
}
