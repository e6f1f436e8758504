/*
 * Simulates the ASPI layer over SimDrive objects: SendCommand dispatches each request block by its
 * command byte, and SCSI commands run synchronously through SimDrive::Submit before their
 * completion event is set. One mutex guards the adapters, flags and event table, but it is not
 * held while a drive carries out a request, so a drive holding a request blocks neither inquiries,
 * event calls nor other drives. Events are numbered from 1, start unsignalled and are reset by the
 * wait that consumes them.
 */
#include "sim/sim_aspi.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hlx::sim {

namespace {

constexpr std::uint8_t TARGET_STATUS_GOOD = SCSI_STATUS_GOOD;
constexpr std::uint8_t TARGET_STATUS_CHECK = SCSI_STATUS_CHECK_CONDITION;
constexpr std::uint8_t ADAPTER_STATUS_OK = 0x00;
constexpr char MANAGER_ID[] = "ASPI for WIN32";

// When both direction bits are set, In wins.
Direction DirectionOf(std::uint8_t flags) {
  if (flags & platform::SRB_DIR_IN) return Direction::In;
  if (flags & platform::SRB_DIR_OUT) return Direction::Out;
  return Direction::None;  // event notification only: the command decides
}

// Labels a target for the drive's trace; adapter 0, target 3 gives "h0t3".
std::string TargetLabel(std::uint8_t adapter, std::uint8_t target) {
  return "h" + std::to_string(adapter) + "t" + std::to_string(target);
}

// Copies `text` into a fixed field, zero-filled, cut to the field.
void PutIdentifier(std::uint8_t* field, const std::string& text, std::size_t size) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size));
}

// Copies only as many fixed-sense bytes as the request asked for, the sense area holds and the
// sense has; a SRB_SenseLen of 8 copies at most 8 bytes.
void WriteSenseArea(platform::SrbExecScsiCmd& srb, const Sense& sense) {
  const FixedSense bytes = MakeFixedSense(sense);
  const std::size_t count =
      std::min({std::size_t{srb.SRB_SenseLen}, std::size_t{platform::ASPI_SENSE_AREA_SIZE}, bytes.size()});
  std::memcpy(srb.SenseArea, bytes.data(), count);
}

}  // namespace

std::uint8_t SimAspiLayer::AddAdapter(std::string identifier) {
  std::lock_guard lock(mutex_);
  Adapter adapter;
  adapter.identifier = std::move(identifier);
  adapters_.push_back(std::move(adapter));
  return static_cast<std::uint8_t>(adapters_.size() - 1);
}

void SimAspiLayer::Attach(std::uint8_t adapter, std::uint8_t target, SimDrive& drive) {
  std::lock_guard lock(mutex_);
  // Adapters below the requested number that do not exist yet are created with a placeholder
  // identifier built from their index.
  while (adapters_.size() <= adapter) {
    adapters_.push_back(Adapter{"SIM HOST " + std::to_string(adapters_.size()), {}});
  }
  // at() throws std::out_of_range for a target of 8 or more; attaching to a taken slot replaces
  // the earlier drive.
  adapters_[adapter].targets.at(target) = &drive;
}

void SimAspiLayer::SetLoadFails(bool fails) {
  std::lock_guard lock(mutex_);
  loadFails_ = fails;
}

void SimAspiLayer::SetSupportStatus(std::uint8_t status) {
  std::lock_guard lock(mutex_);
  supportStatus_ = status;
}

std::size_t SimAspiLayer::AdapterCount() const {
  std::lock_guard lock(mutex_);
  return adapters_.size();
}

SimDrive* SimAspiLayer::DriveAt(std::uint8_t adapter, std::uint8_t target) const {
  std::lock_guard lock(mutex_);
  if (adapter >= adapters_.size() || target >= ASPI_TARGETS_PER_ADAPTER) return nullptr;
  return adapters_[adapter].targets[target];
}

bool SimAspiLayer::Load() {
  std::lock_guard lock(mutex_);
  loaded_ = !loadFails_;
  return loaded_;
}

bool SimAspiLayer::IsLoaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

std::uint32_t SimAspiLayer::GetSupportInfo() {
  std::lock_guard lock(mutex_);
  // Packs the reported status above the adapter count, which the mask cuts to its field.
  const auto count = static_cast<std::uint32_t>(adapters_.size()) & platform::ASPI_SUPPORT_BYTE_MASK;
  return (std::uint32_t{supportStatus_} << platform::ASPI_SUPPORT_STATUS_SHIFT) | count;
}

std::uint32_t SimAspiLayer::SendCommand(void* request) {
  auto* command = static_cast<std::uint8_t*>(request);
  // The first byte of the request block selects the handler; the abort and unknown cases write the
  // status byte after it themselves.
  switch (command[0]) {
    case platform::SC_HA_INQUIRY: return InquireAdapter(*static_cast<platform::SrbHaInquiry*>(request));
    case platform::SC_EXEC_SCSI_CMD: return ExecuteScsi(*static_cast<platform::SrbExecScsiCmd*>(request));
    case platform::SC_ABORT_SRB:
      // Every request has finished before SendCommand returned it, so none is ever left to abort.
      command[1] = platform::SS_COMP;  // SRB_Status
      return platform::SS_COMP;
    default:
      command[1] = platform::SS_ERR;  // SRB_Status
      return platform::SS_ERR;
  }
}

std::uint32_t SimAspiLayer::InquireAdapter(platform::SrbHaInquiry& srb) {
  std::lock_guard lock(mutex_);
  // An adapter number past the last one answers SS_INVALID_HA and fills nothing else.
  if (srb.SRB_HaId >= adapters_.size()) {
    srb.SRB_Status = platform::SS_INVALID_HA;
    return srb.SRB_Status;
  }
  srb.HA_Count = static_cast<std::uint8_t>(adapters_.size());
  srb.HA_SCSI_ID = ASPI_HOST_SCSI_ID;
  PutIdentifier(srb.HA_ManagerId, MANAGER_ID, sizeof(srb.HA_ManagerId));
  PutIdentifier(srb.HA_Identifier, adapters_[srb.SRB_HaId].identifier, ASPI_IDENTIFIER_SIZE);
  srb.SRB_Status = platform::SS_COMP;
  return srb.SRB_Status;
}

std::uint32_t SimAspiLayer::ExecuteScsi(platform::SrbExecScsiCmd& srb) {
  // Only LUN 0 can hold a drive; any other LUN, an adapter or target out of range, or an empty
  // slot all answer SS_NO_DEVICE.
  SimDrive* drive = srb.SRB_Lun == 0 ? DriveAt(srb.SRB_HaId, srb.SRB_Target) : nullptr;
  if (!drive) {
    srb.SRB_Status = platform::SS_NO_DEVICE;
    return srb.SRB_Status;
  }
  SimRequest request;
  std::copy_n(srb.CDBByte, SIM_CDB_SIZE, request.cdb.begin());
  request.direction = DirectionOf(srb.SRB_Flags);
  request.data = srb.SRB_BufPointer;
  request.length = srb.SRB_BufLen;
  const SimResult result = drive->Submit(request, TargetLabel(srb.SRB_HaId, srb.SRB_Target));
  if (result.outcome == Outcome::Refused) {
    srb.SRB_Status = platform::SS_ERR;  // refused at once: nothing will be signalled
    return srb.SRB_Status;
  }
  // From here the request counts as finished: Ok gives a good target status and SS_COMP, Fail
  // gives a check condition with fresh sense and SS_ERR.
  srb.SRB_HaStat = ADAPTER_STATUS_OK;
  srb.SRB_TargStat = result.outcome == Outcome::Ok ? TARGET_STATUS_GOOD : TARGET_STATUS_CHECK;
  if (result.outcome == Outcome::Fail) WriteSenseArea(srb, result.sense);
  srb.SRB_Status = result.outcome == Outcome::Ok ? platform::SS_COMP : platform::SS_ERR;
  // The completion event travels in SRB_PostProc; it is set only when the caller asked for event
  // notification, yet SS_PENDING is returned either way.
  if (srb.SRB_Flags & platform::SRB_EVENT_NOTIFY) Signal(reinterpret_cast<platform::AspiEvent>(srb.SRB_PostProc));
  return platform::SS_PENDING;
}

platform::AspiEvent SimAspiLayer::CreateCompletionEvent() {
  std::lock_guard lock(mutex_);
  // Ids only grow, so a closed id is never handed out again by this layer.
  const platform::AspiEvent event = nextEvent_++;
  events_[event] = false;
  return event;
}

bool SimAspiLayer::WaitCompletionEvent(platform::AspiEvent event, platform::Milliseconds /*timeout*/) {
  std::lock_guard lock(mutex_);
  const auto found = events_.find(event);
  // Unknown, closed or unsignalled events fail at once, whatever the timeout.
  if (found == events_.end() || !found->second) return false;
  found->second = false;  // auto-reset
  return true;
}

void SimAspiLayer::CloseCompletionEvent(platform::AspiEvent event) {
  std::lock_guard lock(mutex_);
  events_.erase(event);
}

std::size_t SimAspiLayer::OpenEventCount() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

void SimAspiLayer::Signal(platform::AspiEvent event) {
  std::lock_guard lock(mutex_);
  const auto found = events_.find(event);
  if (found != events_.end()) found->second = true;
}

}  // namespace hlx::sim
