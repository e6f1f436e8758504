#include "fuzz/scripted_drive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drive/scsi_transport.h"
#include "platform/win_defs.h"

namespace hlx::fuzz {

namespace {

// How a pass-through request comes back from the driver: mostly it reached the drive.
constexpr std::uint32_t TRANSPORT_OUTCOMES[] = {
    platform::PASSTHROUGH_OK,
    platform::PASSTHROUGH_OK,
    platform::PASSTHROUGH_ERROR_IO_DEVICE,
    platform::PASSTHROUGH_ERROR_GEN_FAILURE,
    platform::PASSTHROUGH_ERROR_ACCESS_DENIED,
};

// Copies up to `room` bytes of the input to `target`; the input decides how many.
std::size_t FillFromInput(FuzzedDataProvider& input, std::uint8_t* target, std::size_t room) {
  if (target == nullptr || room == 0) return 0;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, room);
  const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(count);
  if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
  return bytes.size();
}

// The sense bytes go where SenseInfoOffset points, counted from the start of the block, never past its end.
void WriteSense(FuzzedDataProvider& input, platform::PassThroughRequestBlock& block) {
  const std::size_t offset = block.Sptd.SenseInfoOffset;
  if (offset >= sizeof(block)) return;
  const std::size_t room = std::min<std::size_t>(block.Sptd.SenseInfoLength, sizeof(block) - offset);
  FillFromInput(input, reinterpret_cast<std::uint8_t*>(&block) + offset, room);
}

}  // namespace

// --- pass-through --------------------------------------------------------------------------------

platform::VolumeRef ScriptedVolumes::Open(char) {
  if (!input_.ConsumeBool()) return platform::NO_VOLUME;
  ++openVolumes_;
  return nextVolume_++;
}

void ScriptedVolumes::Close(platform::VolumeRef volume) {
  Require(volume != platform::NO_VOLUME, "closed a volume that was never opened");
  --openVolumes_;
}

std::uint32_t ScriptedVolumes::Execute(platform::VolumeRef volume, platform::PassThroughRequestBlock& block) {
  Require(volume != platform::NO_VOLUME, "request sent without an open volume");
  const std::uint32_t outcome = input_.PickValueInArray(TRANSPORT_OUTCOMES);
  if (outcome != platform::PASSTHROUGH_OK) return outcome;
  block.Sptd.ScsiStatus = input_.ConsumeIntegral<std::uint8_t>();
  WriteSense(input_, block);
  if (block.Sptd.DataIn == platform::SCSI_IOCTL_DATA_IN) {
    // The driver reports how much arrived in the length field, as the NT driver does.
    block.Sptd.DataTransferLength = static_cast<std::uint32_t>(
        FillFromInput(input_, static_cast<std::uint8_t*>(block.Sptd.DataBuffer), block.Sptd.DataTransferLength));
  }
  return platform::PASSTHROUGH_OK;
}

// --- ASPI ----------------------------------------------------------------------------------------

bool ScriptedAspi::Load() {
  loaded_ = true;
  return true;
}

std::uint32_t ScriptedAspi::GetSupportInfo() {
  // Mostly a completed query, so that the adapters are walked; sometimes any status at all.
  const std::uint32_t status = input_.ConsumeBool() ? platform::SS_COMP : input_.ConsumeIntegral<std::uint8_t>();
  return (status << platform::ASPI_SUPPORT_STATUS_SHIFT) | input_.ConsumeIntegral<std::uint8_t>();
}

std::uint32_t ScriptedAspi::SendCommand(void* request) {
  auto* command = static_cast<std::uint8_t*>(request);
  Require(command != nullptr, "ASPI request without a record");
  switch (command[0]) {
    case platform::SC_HA_INQUIRY:
      return AnswerHostAdapterInquiry(*static_cast<platform::SrbHaInquiry*>(request));
    case platform::SC_EXEC_SCSI_CMD:
      return AcceptCommand(*static_cast<platform::SrbExecScsiCmd*>(request));
    case platform::SC_ABORT_SRB:
      return Abort(*static_cast<platform::SrbAbort*>(request));
    default:
      Violated("ASPI request with an unknown command code");
  }
}

std::uint32_t ScriptedAspi::AnswerHostAdapterInquiry(platform::SrbHaInquiry& record) {
  // The identifier need not end in a zero: a layer fills all sixteen bytes when the name is that long.
  record.HA_Count = input_.ConsumeIntegral<std::uint8_t>();
  FillFromInput(input_, record.HA_Identifier, sizeof(record.HA_Identifier));
  record.SRB_Status = input_.ConsumeIntegral<std::uint8_t>();
  return record.SRB_Status;
}

std::uint32_t ScriptedAspi::AcceptCommand(platform::SrbExecScsiCmd& record) {
  Require(!HoldsRequest(), "a request handed to the layer while it still holds another");
  Require(record.SRB_SenseLen <= platform::ASPI_SENSE_AREA_SIZE, "sense length beyond the record's sense area");
  const auto event = reinterpret_cast<platform::AspiEvent>(record.SRB_PostProc);
  Require(openEvents_.count(event) == 1, "a request names no open completion event");
  if (input_.ConsumeBool()) {
    // Refused at once: never signalled, whatever the status says.
    const std::uint8_t refusal = input_.ConsumeIntegral<std::uint8_t>();
    return refusal == platform::SS_PENDING ? platform::SS_ERR : refusal;
  }
  held_ = HeldRequest{&record, event, false, false};
  return platform::SS_PENDING;
}

std::uint32_t ScriptedAspi::Abort(const platform::SrbAbort& abort) {
  Require(HoldsRequest() && abort.SRB_ToAbort == held_->record, "an abort of a request the layer does not hold");
  // The layer may finish the aborted request at once, or only later, or never.
  if (input_.ConsumeBool()) Finish(*held_);
  return platform::SS_COMP;
}

void ScriptedAspi::Finish(HeldRequest& held) {
  platform::SrbExecScsiCmd& record = *held.record;
  if ((record.SRB_Flags & platform::SRB_DIR_IN) != 0) FillFromInput(input_, record.SRB_BufPointer, record.SRB_BufLen);
  FillFromInput(input_, record.SenseArea, record.SRB_SenseLen);
  record.SRB_HaStat = input_.ConsumeIntegral<std::uint8_t>();
  record.SRB_TargStat = input_.ConsumeIntegral<std::uint8_t>();
  record.SRB_Status = input_.ConsumeIntegral<std::uint8_t>();
  held.finished = true;
  held.signalled = true;
}

platform::AspiEvent ScriptedAspi::CreateCompletionEvent() {
  if (input_.remaining_bytes() > 0 && input_.ConsumeIntegral<std::uint8_t>() == 0) return 0;  // none could be made
  openEvents_.insert(nextEvent_);
  return nextEvent_++;
}

bool ScriptedAspi::WaitCompletionEvent(platform::AspiEvent event, platform::Milliseconds) {
  Require(openEvents_.count(event) == 1, "a wait on an event that is not open");
  if (!held_ || held_->event != event) return false;
  // A request still held finishes now or not, as the input says (an input that has run out never
  // finishes one). The event resets as the wait returns.
  if (!held_->finished && input_.ConsumeBool()) Finish(*held_);
  const bool signalled = held_->signalled;
  held_->signalled = false;
  return signalled;
}

void ScriptedAspi::CloseCompletionEvent(platform::AspiEvent event) {
  Require(openEvents_.erase(event) == 1, "closed an event that is not open");
  if (!held_ || held_->event != event) return;
  Require(held_->finished, "closed the event of a request that the layer still holds");
  held_.reset();
}

// --- owner and checks ------------------------------------------------------------------------------

int CountingOwner::ShowOwnedMessage(const std::string&, const std::string&, unsigned) {
  ++boxes;
  return win::IDOK;
}

// --- the run's seams ---------------------------------------------------------------------------------

namespace {

constexpr int ACCESS_METHODS[] = {ACCESS_ASPI, ACCESS_PASSTHROUGH};

platform::Platform SeamsOf(ScriptedVolumes& volumes, ScriptedAspi& aspi, platform::Files* files) {
  platform::Platform seams;
  seams.volumes = &volumes;
  seams.aspi = &aspi;
  seams.files = files;
  return seams;
}

// The transport's records at their program-start values, with the transfer buffers kept and zeroed.
void FreshTransportRecords() {
  std::uint8_t* const read = ReadBuffer;
  std::uint8_t* const write = WriteBuffer;
  ReadBuffer = nullptr;  // hidden from the reset, which would release them
  WriteBuffer = nullptr;
  ResetTransportState();
  ReadBuffer = read;
  WriteBuffer = write;
  Require(AllocateTransferBuffers(), "no transfer buffers");
  std::memset(ReadBuffer, 0, TRANSFER_BUFFER_SIZE);
  std::memset(WriteBuffer, 0, TRANSFER_BUFFER_SIZE);
}

}  // namespace

ScriptedSystem::ScriptedSystem(FuzzedDataProvider& input, platform::Files* files)
    : volumes(input), aspi(input), input_(input), seams_(SeamsOf(volumes, aspi, files)) {
  FreshTransportRecords();
}

void ScriptedSystem::PickAccessMethod() {
  AccessMethod = input_.PickValueInArray(ACCESS_METHODS);
  if (AccessMethod == ACCESS_ASPI && input_.ConsumeBool()) aspi.Load();
}

void Violated(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace hlx::fuzz
