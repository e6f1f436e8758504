#include "drive/scsi_transport.h"

#include <cstring>
#include <new>
#include <optional>

#include "drive/aspi_exchange.h"
#include "platform/platform.h"

namespace hlx {

int AccessMethod = ACCESS_NONE;
std::uint8_t* ReadBuffer = nullptr;
std::uint8_t* WriteBuffer = nullptr;
int LastStatus = 0;
platform::SrbExecScsiCmd AspiRequest{};
platform::PassThroughRequestBlock PassThroughRequest{};
std::array<DriveEntry, DRIVE_TABLE_SIZE> DriveTable{};
ScsiAddress ScanAddress{};
ScsiAddress TargetAddress{};
platform::VolumeRef DriveHandle = platform::NO_VOLUME;

namespace {

// Direct transfers want buffers on the adapter's alignment; a page satisfies every adapter.
constexpr std::align_val_t TRANSFER_BUFFER_ALIGNMENT{4096};

// Whether the last request was refused before the drive answered it.
bool LastRefused = false;

// --- transfer buffers ----------------------------------------------------------------------------

std::uint8_t* AllocateOneBuffer() {
  void* memory = ::operator new(TRANSFER_BUFFER_SIZE, TRANSFER_BUFFER_ALIGNMENT, std::nothrow);
  if (memory != nullptr) std::memset(memory, 0, TRANSFER_BUFFER_SIZE);
  return static_cast<std::uint8_t*>(memory);
}

void ReleaseOneBuffer(std::uint8_t*& buffer) {
  if (buffer == nullptr) return;
  ::operator delete(buffer, TRANSFER_BUFFER_ALIGNMENT);
  buffer = nullptr;
}

// The buffer that a request of this direction transfers from or into; null when it has no data phase.
std::uint8_t* DataBufferFor(TransferDirection direction) {
  switch (direction) {
    case DIR_IN:
      return ReadBuffer;
    case DIR_OUT:
      return WriteBuffer;
    case DIR_NONE:
      break;
  }
  return nullptr;
}

// A data phase must stay inside its transfer buffer; otherwise the request is not sent at all.
bool DataPhaseFits(std::uint8_t* buffer, std::uint32_t transferLength) {
  if (transferLength == 0) return true;
  return buffer != nullptr && transferLength <= TRANSFER_BUFFER_SIZE;
}

// --- ASPI ----------------------------------------------------------------------------------------

std::uint8_t AspiFlagsFor(TransferDirection direction) {
  switch (direction) {
    case DIR_IN:
      return platform::SRB_DIR_IN | platform::SRB_EVENT_NOTIFY;
    case DIR_OUT:
      return platform::SRB_DIR_OUT | platform::SRB_EVENT_NOTIFY;
    case DIR_NONE:
      break;
  }
  // No data phase: the direction is left to the command.
  return platform::SRB_EVENT_NOTIFY;
}

// The target of an ASPI request.
std::optional<ScsiAddress> AspiTarget(Addressing addressing) {
  return addressing == Addressing::ScanAddress ? ScanAddress : TargetAddress;
}

// Rewrites only the fields a request sets; the adapter status, target status and sense area keep
// what the layer last wrote, so a failure without new sense data still shows the previous sense.
void FillAspiRequest(int cdbLength, TransferDirection direction, std::uint32_t transferLength,
                     const CommandBlock& cdb, const ScsiAddress& target) {
  AspiRequest.SRB_Cmd = platform::SC_EXEC_SCSI_CMD;
  AspiRequest.SRB_HaId = target.HaId;
  AspiRequest.SRB_Target = target.Target;
  AspiRequest.SRB_Lun = target.Lun;
  AspiRequest.SRB_Flags = AspiFlagsFor(direction);
  AspiRequest.SRB_BufPointer = DataBufferFor(direction);
  AspiRequest.SRB_BufLen = transferLength;
  AspiRequest.SRB_SenseLen = platform::ASPI_SENSE_ANNOUNCED;
  AspiRequest.SRB_CDBLen = static_cast<std::uint8_t>(cdbLength);
  std::memcpy(AspiRequest.CDBByte, cdb.data(), CDB_SIZE);
  AspiRequest.SRB_PostProc = nullptr;  // the completion event is named when the request is handed over
}

// The layer is reached only with a filled record, a target and a data phase that fits; the request waits
// for its completion within a bound and is aborted past it (aspi_exchange.h).
bool SendAspiRequest(int cdbLength, TransferDirection direction, std::uint32_t transferLength,
                     const CommandBlock& cdb, Addressing addressing) {
  platform::AspiLayer* layer = platform::Seams().aspi;
  const bool layerReady = layer != nullptr && layer->IsLoaded();
  const std::optional<ScsiAddress> target = AspiTarget(addressing);
  const bool fits = DataPhaseFits(DataBufferFor(direction), transferLength);

  // The record always names the command, so that a failure report shows what was asked for.
  FillAspiRequest(cdbLength, direction, transferLength, cdb, target.value_or(ScsiAddress{}));

  AspiOutcome outcome;
  if (!layerReady) {
    outcome.status = platform::SS_NO_ASPI;
  } else if (!target) {
    outcome.status = platform::SS_NO_DEVICE;
  } else if (fits) {
    outcome = ExchangeAspiRequest(*layer, AspiRequest);
  }
  LastStatus = outcome.status;
  LastRefused = outcome.refused;
  return LastStatus == platform::SS_COMP;
}

// --- pass-through --------------------------------------------------------------------------------

void FillPassThroughRequest(int cdbLength, TransferDirection direction, std::uint32_t transferLength,
                            const CommandBlock& cdb) {
  std::memset(&PassThroughRequest, 0, sizeof(PassThroughRequest));
  platform::ScsiPassThroughDirect& sptd = PassThroughRequest.Sptd;
  sptd.Length = static_cast<std::uint16_t>(sizeof(platform::ScsiPassThroughDirect));
  sptd.CdbLength = static_cast<std::uint8_t>(cdbLength);
  sptd.SenseInfoLength = PASSTHROUGH_SENSE_LENGTH;
  // Without a data phase the request goes out as a data-out of length 0.
  if (direction == DIR_IN) {
    sptd.DataIn = platform::SCSI_IOCTL_DATA_IN;
    sptd.DataBuffer = ReadBuffer;
  } else {
    sptd.DataIn = platform::SCSI_IOCTL_DATA_OUT;
    sptd.DataBuffer = WriteBuffer;
  }
  sptd.DataTransferLength = transferLength;
  sptd.TimeOutValue = PASSTHROUGH_TIMEOUT_SECONDS;
  sptd.SenseInfoOffset = static_cast<std::uint32_t>(offsetof(platform::PassThroughRequestBlock, SenseBuffer));
  std::memcpy(sptd.Cdb, cdb.data(), CDB_SIZE);
}

// An I/O device error is worth exactly one more try with the same block; any other refusal is final.
std::uint32_t ExecutePassThroughRequest(platform::PassThroughVolumes& volumes) {
  std::uint32_t error = volumes.Execute(DriveHandle, PassThroughRequest);
  if (error == platform::PASSTHROUGH_ERROR_IO_DEVICE) error = volumes.Execute(DriveHandle, PassThroughRequest);
  return error;
}

bool SendPassThroughRequest(int cdbLength, TransferDirection direction, std::uint32_t transferLength,
                            const CommandBlock& cdb) {
  FillPassThroughRequest(cdbLength, direction, transferLength, cdb);
  platform::PassThroughVolumes* volumes = platform::Seams().volumes;
  const bool sendable = volumes != nullptr && DriveHandle != platform::NO_VOLUME &&
                        DataPhaseFits(static_cast<std::uint8_t*>(PassThroughRequest.Sptd.DataBuffer), transferLength);
  // A refused request never reached the drive: its zeroed status byte says nothing, so it is a failure.
  LastRefused = !sendable || ExecutePassThroughRequest(*volumes) != platform::PASSTHROUGH_OK;
  if (LastRefused) {
    LastStatus = platform::SS_ERR;
  } else {
    LastStatus = PassThroughRequest.Sptd.ScsiStatus != 0 ? platform::SS_ERR : platform::SS_COMP;
  }
  return LastStatus == platform::SS_COMP;
}

// --- sense ---------------------------------------------------------------------------------------

constexpr std::uint8_t KEY_NO_SENSE = 0x00;
constexpr std::uint8_t KEY_NOT_READY = 0x02;
constexpr std::uint8_t KEY_HARDWARE_ERROR = 0x04;
constexpr std::uint8_t KEY_UNIT_ATTENTION = 0x06;

struct SenseRule {
  std::uint8_t key;
  std::uint8_t asc;
  std::uint8_t ascq;
  SenseClass result;
};

// The sense codes the update engine tells apart; everything else is SENSE_OTHER.
constexpr SenseRule SENSE_RULES[] = {
    {KEY_NO_SENSE, 0x00, 0x00, SENSE_NONE},
    {KEY_NOT_READY, 0x04, 0x01, SENSE_BECOMING_READY},
    {KEY_NOT_READY, 0x04, 0x02, SENSE_INIT_REQUIRED},
    {KEY_NOT_READY, 0x04, 0x12, SENSE_NOT_READY_OFFLINE},
    {KEY_NOT_READY, 0x08, 0x00, SENSE_NOT_READY_COMM_FAILURE},
    {KEY_NOT_READY, 0x3A, 0x00, SENSE_NO_MEDIUM},
    {KEY_NOT_READY, 0x3A, 0x01, SENSE_NO_MEDIUM},
    {KEY_NOT_READY, 0x3A, 0x02, SENSE_NO_MEDIUM},
    {KEY_HARDWARE_ERROR, 0x08, 0x01, SENSE_COMM_TIMEOUT},
    {KEY_HARDWARE_ERROR, 0x4C, 0x00, SENSE_SELF_CONFIG_FAILED},
    {KEY_UNIT_ATTENTION, 0x28, 0x00, SENSE_MEDIUM_CHANGED},
    {KEY_UNIT_ATTENTION, 0x29, 0x00, SENSE_POWER_ON_RESET},
};

const std::uint8_t* LastSenseData() {
  if (AccessMethod == ACCESS_ASPI) return AspiRequest.SenseArea;
  return PassThroughRequest.SenseBuffer;
}

}  // namespace

bool AllocateTransferBuffers() {
  if (ReadBuffer == nullptr) ReadBuffer = AllocateOneBuffer();
  if (WriteBuffer == nullptr) WriteBuffer = AllocateOneBuffer();
  if (ReadBuffer != nullptr && WriteBuffer != nullptr) return true;
  ReleaseTransferBuffers();
  return false;
}

void ReleaseTransferBuffers() {
  ReleaseOneBuffer(ReadBuffer);
  ReleaseOneBuffer(WriteBuffer);
}

void ChooseAccessMethod() {
  platform::SystemFacts* facts = platform::Seams().facts;
  switch (facts != nullptr ? facts->PlatformId() : 0) {
    case platform::VER_PLATFORM_WIN32_WINDOWS:
      // A layer that fails to load is not reported here; its requests fail with SS_NO_ASPI.
      if (platform::Seams().aspi != nullptr) platform::Seams().aspi->Load();
      AccessMethod = ACCESS_ASPI;
      break;
    case platform::VER_PLATFORM_WIN32_NT:
      AccessMethod = ACCESS_PASSTHROUGH;
      break;
    default:
      break;
  }
}

bool SendCommand(int cdbLength, TransferDirection direction, std::uint32_t transferLength,
                 const CommandBlock& cdb, Addressing addressing) {
  if (AccessMethod == ACCESS_ASPI) return SendAspiRequest(cdbLength, direction, transferLength, cdb, addressing);
  return SendPassThroughRequest(cdbLength, direction, transferLength, cdb);
}

SenseClass ClassifySense(const SenseBytes& sense) {
  for (const SenseRule& rule : SENSE_RULES) {
    if (rule.key == sense.key && rule.asc == sense.asc && rule.ascq == sense.ascq) return rule.result;
  }
  return SENSE_OTHER;
}

bool LastRequestRefused() { return LastRefused; }

SenseClass ClassifySense() { return ClassifySense(LastSense()); }

CommandBlock LastCommandBlock() {
  CommandBlock block{};
  const std::uint8_t* source = AccessMethod == ACCESS_ASPI ? AspiRequest.CDBByte : PassThroughRequest.Sptd.Cdb;
  std::memcpy(block.data(), source, CDB_SIZE);
  return block;
}

SenseBytes LastSense() {
  const std::uint8_t* sense = LastSenseData();
  return SenseBytes{sense[SENSE_KEY_BYTE], sense[SENSE_ASC_BYTE], sense[SENSE_ASCQ_BYTE]};
}

void ResetTransportState() {
  AccessMethod = ACCESS_NONE;
  ReleaseTransferBuffers();
  LastStatus = 0;
  LastRefused = false;
  ForgetAbandonedAspiRequest();
  AspiRequest = platform::SrbExecScsiCmd{};
  PassThroughRequest = platform::PassThroughRequestBlock{};
  DriveTable.fill(DriveEntry{});
  ScanAddress = ScsiAddress{};
  TargetAddress = ScsiAddress{};
  DriveHandle = platform::NO_VOLUME;
}

}  // namespace hlx
