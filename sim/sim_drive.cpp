/*
 * Simulates one drive: every request goes through Submit, which shows it to an optional observer,
 * lets the armed faults judge it, then refuses it, fails it, holds it or runs it, and appends a
 * trace line. One mutex guards all state; Submit keeps it through judging and the command itself,
 * letting it go only around the observer and trace calls and while a held request waits. Tests
 * steer held requests with Release, ReleaseAll and WaitUntilHolding, or from another process
 * through a release file.
 */
#include "sim/sim_drive.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "sim/sim_trace.h"

namespace hlx::sim {

namespace {

// READ BUFFER and WRITE BUFFER carry their buffer id in this CDB byte.
constexpr std::size_t CDB_BUFFER_ID_BYTE = 2;
// How often a request held until a file exists looks for that file (real time: the program runs).
constexpr std::chrono::milliseconds RELEASE_FILE_LOOK_INTERVAL{5};

void PutText(DriveInfoBlock& block, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool UsesBufferId(std::uint8_t opcode) { return opcode == SIM_OP_READ_BUFFER || opcode == SIM_OP_WRITE_BUFFER; }

bool Matches(const Fault& fault, const SimRequest& request) {
  const std::uint8_t opcode = request.cdb[0];
  if (fault.opcode != opcode) return false;
  // A fault without a buffer id, or one on a command that has none, matches on the opcode alone.
  if (!fault.bufferId || !UsesBufferId(opcode)) return true;
  return *fault.bufferId == request.cdb[CDB_BUFFER_ID_BYTE];
}

// Occurrences count from 1, and the first test keeps the unsigned subtraction from wrapping; nth 3
// with count 2 covers attempts 3 and 4, while attempt 5 gives 5 - 3 = 2, outside the window.
bool InWindow(const Fault& fault, unsigned occurrence) {
  return occurrence >= fault.nth && occurrence - fault.nth < fault.count;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  // Truncates any existing file; a failed open or write shows in good() and fills the error text
  // when one is wanted.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out.good()) return true;
  if (error) *error = "cannot write " + path.string();
  return false;
}

}  // namespace

DriveInfoBlock DefaultDriveInfo(std::uint8_t stateByte) {
  // Every byte not set by the marker, the version text or the state byte stays zero.
  DriveInfoBlock block{};
  PutText(block, DRIVE_INFO_MARKER_OFFSET, DEFAULT_DRIVE_MARKER);
  PutText(block, DRIVE_INFO_VERSION_OFFSET, DEFAULT_DRIVE_INFO_VERSION);
  block[DRIVE_INFO_STATE_BYTE] = stateByte;
  return block;
}

SimDrive::SimDrive(DriveConfig config)
    : vendor_(std::move(config.vendor)),
      product_(std::move(config.product)),
      revision_(std::move(config.revision)),
      date_(std::move(config.date)),
      driveInfo_(config.driveInfo),
      medium_(config.medium),
      busyPolls_(config.busyPolls),
      afterRestart_(config.afterRestart),
      otherFirmware_(std::move(config.otherFirmware)),
      receivedFolder_(std::move(config.receivedFolder)),
      later_(std::move(config.later)) {
  for (const Fault& fault : config.faults) faults_.push_back(ArmedFault{fault, 0});
}

SimResult SimDrive::Submit(const SimRequest& request, std::string_view target) {
  // The observer is copied under the lock and called without it, so it may call back into this
  // drive without deadlocking on the non-recursive mutex.
  std::function<void(const SimRequest&)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(request);
  SimResult result;
  SimTrace* trace = nullptr;
  {
    std::unique_lock lock(mutex_);
    trace = trace_;
    const Verdict verdict = JudgeFaults(request);
    switch (verdict.kind) {
      // A refusal returns the fault's refusal code without running the command, so the drive's
      // state is left as it was.
      case FaultVerdict::Refuse: result = SimResult{Outcome::Refused, SENSE_GOOD, verdict.refusal}; break;
      case FaultVerdict::Fail: result = SimResult{Outcome::Fail, verdict.sense, platform::PASSTHROUGH_OK}; break;
      // A held request waits with the lock released and, once let go, runs the command as if no
      // fault had matched.
      case FaultVerdict::Hold:
        if (verdict.releaseFile.empty()) {
          WaitForRelease(lock);
        } else {
          WaitForReleaseFile(lock, verdict.releaseFile);
        }
        result = RunCommand(request);
        break;
      case FaultVerdict::None: result = RunCommand(request); break;
    }
  }
  // Appended after the lock is released, through the pointer read while locked.
  if (trace) trace->Append(FormatTraceLine(target, request, result));
  return result;
}

// Every matching fault counts the attempt; the first one whose window covers it decides.
SimDrive::Verdict SimDrive::JudgeFaults(const SimRequest& request) {
  Verdict verdict;
  for (ArmedFault& armed : faults_) {
    if (!Matches(armed.fault, request)) continue;
    // The count grows even after an earlier fault has decided, so each matching fault's count
    // equals the number of matching attempts.
    ++armed.seen;
    if (verdict.kind != FaultVerdict::None || !InWindow(armed.fault, armed.seen)) continue;
    switch (armed.fault.action) {
      case FaultAction::Fail:
        verdict = Verdict{FaultVerdict::Fail, armed.fault.sense, platform::PASSTHROUGH_OK, {}};
        break;
      case FaultAction::Refuse: verdict = Verdict{FaultVerdict::Refuse, SENSE_GOOD, armed.fault.refusal, {}}; break;
      case FaultAction::Hold:
        verdict = Verdict{FaultVerdict::Hold, SENSE_GOOD, platform::PASSTHROUGH_OK, armed.fault.releaseFile};
        break;
    }
  }
  return verdict;
}

void SimDrive::WaitForRelease(std::unique_lock<std::mutex>& lock) {
  // Waking the waiters lets WaitUntilHolding see the new hold.
  ++held_;
  holdChanged_.notify_all();
  holdChanged_.wait(lock, [this] { return releaseAll_ || releasePermits_ > 0; });
  // A permit given by Release before any request was held stays stored and lets the next held
  // request pass at once; after ReleaseAll no permit is used up.
  if (!releaseAll_) --releasePermits_;
  --held_;
  holdChanged_.notify_all();
}

// The program runs in another process than the test: the test lets the request go on by creating the
// file, and learns that the request waits from the marker file beside it.
void SimDrive::WaitForReleaseFile(std::unique_lock<std::mutex>& lock, const std::string& file) {
  ++held_;
  holdChanged_.notify_all();
  // The marker file, named as the release file plus the marker suffix, tells the other process the
  // request now waits; wait_for drops the lock between looks, so ReleaseAll can end the wait,
  // while Release permits play no part here.
  std::ofstream(file + HELD_MARKER_SUFFIX).flush();
  while (!releaseAll_ && !std::filesystem::exists(file)) holdChanged_.wait_for(lock, RELEASE_FILE_LOOK_INTERVAL);
  --held_;
  holdChanged_.notify_all();
}

void SimDrive::SetRequestObserver(std::function<void(const SimRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void SimDrive::AttachTrace(SimTrace* trace) {
  std::lock_guard lock(mutex_);
  trace_ = trace;
}

void SimDrive::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(ArmedFault{fault, 0});
}

void SimDrive::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

bool SimDrive::IsHolding() const {
  std::lock_guard lock(mutex_);
  return HoldsUnreleasedRequest();
}

// A held request that has been let go counts as running again, even before its thread wakes up.
bool SimDrive::HoldsUnreleasedRequest() const { return !releaseAll_ && held_ > releasePermits_; }

void SimDrive::Release() {
  std::lock_guard lock(mutex_);
  // Each call lets one held request through, now or later.
  ++releasePermits_;
  holdChanged_.notify_all();
}

void SimDrive::ReleaseAll() {
  std::lock_guard lock(mutex_);
  releaseAll_ = true;
  holdChanged_.notify_all();
}

// Returns false when the timeout passes with no unreleased hold; one held request with one permit
// already given counts as not holding.
bool SimDrive::WaitUntilHolding(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return holdChanged_.wait_for(lock, timeout, [this] { return HoldsUnreleasedRequest(); });
}

std::string SimDrive::Revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

std::string SimDrive::Date() const {
  std::lock_guard lock(mutex_);
  return date_;
}

bool SimDrive::HasMedium() const {
  std::lock_guard lock(mutex_);
  return medium_;
}

void SimDrive::SetMedium(bool present) {
  std::lock_guard lock(mutex_);
  medium_ = present;
  // Inserting a medium also closes the tray; removing it leaves the tray alone.
  if (present) trayOpen_ = false;
}

void SimDrive::SetStateByte(std::uint8_t state) {
  std::lock_guard lock(mutex_);
  driveInfo_[DRIVE_INFO_STATE_BYTE] = state;
}

DriveInfoBlock SimDrive::DriveInfo() const {
  std::lock_guard lock(mutex_);
  return driveInfo_;
}

void SimDrive::SetBusyPolls(unsigned polls) {
  std::lock_guard lock(mutex_);
  busyPolls_ = polls;
}

void SimDrive::SetFirmwareAfterRestart(FirmwareAfterRestart kind, FirmwareImage other) {
  std::lock_guard lock(mutex_);
  afterRestart_ = kind;
  otherFirmware_ = std::move(other);
}

bool SimDrive::IsRestarting() const {
  std::lock_guard lock(mutex_);
  return restarting_;
}

unsigned SimDrive::RestartCount() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::optional<IdentityBlock> SimDrive::LastIdentityBlock() const {
  std::lock_guard lock(mutex_);
  if (!firmware_.HasIdentityBlock()) return std::nullopt;
  return firmware_.LastIdentityBlock();
}

unsigned SimDrive::IdentityBlockCount() const {
  std::lock_guard lock(mutex_);
  return firmware_.IdentityBlockCount();
}

std::vector<std::uint8_t> SimDrive::ReceivedLoader() const {
  std::lock_guard lock(mutex_);
  return firmware_.ReceivedLoader();
}

std::vector<std::uint8_t> SimDrive::ReceivedMain() const {
  std::lock_guard lock(mutex_);
  return firmware_.ReceivedMain();
}

bool SimDrive::LoaderComplete() const {
  std::lock_guard lock(mutex_);
  return firmware_.LoaderComplete();
}

bool SimDrive::MainComplete() const {
  std::lock_guard lock(mutex_);
  return firmware_.MainComplete();
}

bool SimDrive::WriteReceivedImages(const std::string& folder, std::string* error) const {
  // Loader and main are read under separate locks, so a transfer still running may change between
  // the two reads.
  const std::vector<std::uint8_t> loader = ReceivedLoader();
  const std::vector<std::uint8_t> main = ReceivedMain();
  // With nothing received, succeeds without creating the folder.
  if (loader.empty() && main.empty()) return true;
  const std::filesystem::path dir(folder);
  std::error_code failure;
  std::filesystem::create_directories(dir, failure);
  if (failure) {
    if (error) *error = "cannot create " + folder + ": " + failure.message();
    return false;
  }
  // Writes the loader first and stops at the first failed file, leaving any file already written
  // in place.
  if (!loader.empty() && !WriteFile(dir / RECEIVED_LOADER_FILE, loader, error)) return false;
  if (!main.empty() && !WriteFile(dir / RECEIVED_MAIN_FILE, main, error)) return false;
  return true;
}

}  // namespace hlx::sim
