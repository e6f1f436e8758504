/*
 * Implements the test ASPI layer, in which every call takes one mutex. SendCommand records a copy
 * of each record, answers aborts itself and otherwise takes the next scripted answer. A command
 * execution that is not refused is kept in pending_ with the event named in its SRB_PostProc.
 * WriteCompletion later copies sense, data-in, adapter status and final status into that record,
 * called from a wait, an abort or FinishLateRequests depending on the answer's kind. A finished
 * request leaves pending_ only when its event is waited on.
 */
#include "platform/fake/fake_aspi.h"

#include <algorithm>
#include <cstring>

namespace hlx::platform::fake {

AspiAnswer AspiAnswer::Completed(std::uint8_t finalStatus, std::vector<std::uint8_t> senseBytes) {
  AspiAnswer answer;
  answer.kind = Kind::PendingThenSignalled;
  answer.status = finalStatus;
  answer.sense = std::move(senseBytes);
  return answer;
}

AspiAnswer AspiAnswer::NeverSignalled(std::uint8_t finalStatus, std::vector<std::uint8_t> senseBytes) {
  AspiAnswer answer;
  answer.kind = Kind::PendingNeverSignalled;
  answer.status = finalStatus;
  answer.sense = std::move(senseBytes);
  return answer;
}

// SS_ABORTED is only stored here; it reaches the record when an abort names the request.
AspiAnswer AspiAnswer::UntilAborted() {
  AspiAnswer answer;
  answer.kind = Kind::PendingUntilAborted;
  answer.status = SS_ABORTED;
  return answer;
}

AspiAnswer AspiAnswer::Refused(std::uint8_t refusal) {
  AspiAnswer answer;
  answer.kind = Kind::RefusedAtOnce;
  answer.status = refusal;
  return answer;
}

void FakeAspi::SetLoadable(bool loadable) {
  std::lock_guard lock(mutex_);
  loadable_ = loadable;
}

void FakeAspi::SetSupportInfo(std::uint32_t word) {
  std::lock_guard lock(mutex_);
  supportInfo_ = word;
}

void FakeAspi::QueueAnswers(std::initializer_list<AspiAnswer> answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void FakeAspi::SetEventsFail(bool fail) {
  std::lock_guard lock(mutex_);
  eventsFail_ = fail;
}

// Finished entries stay in pending_, so a later wait on their event still sees the signal.
void FakeAspi::FinishLateRequests() {
  std::lock_guard lock(mutex_);
  for (Pending& pending : pending_) {
    if (pending.finished || pending.answer.kind != AspiAnswer::Kind::PendingNeverSignalled) continue;
    WriteCompletion(*pending.record, pending.answer);
    pending.finished = true;
  }
}

int FakeAspi::LoadCalls() const {
  std::lock_guard lock(mutex_);
  return loadCalls_;
}

int FakeAspi::SupportInfoCalls() const {
  std::lock_guard lock(mutex_);
  return supportInfoCalls_;
}

std::vector<RecordedAspiRequest> FakeAspi::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<Milliseconds> FakeAspi::WaitTimeouts() const {
  std::lock_guard lock(mutex_);
  return waitTimeouts_;
}

int FakeAspi::EventsCreated() const {
  std::lock_guard lock(mutex_);
  return eventsCreated_;
}

int FakeAspi::EventsOpen() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(openEvents_.size());
}

bool FakeAspi::Load() {
  std::lock_guard lock(mutex_);
  ++loadCalls_;
  // Each call sets loaded_ anew, so a failing Load after a successful one unloads the layer.
  loaded_ = loadable_;
  return loaded_;
}

bool FakeAspi::IsLoaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

std::uint32_t FakeAspi::GetSupportInfo() {
  std::lock_guard lock(mutex_);
  ++supportInfoCalls_;
  return supportInfo_;
}

std::uint32_t FakeAspi::SendCommand(void* request) {
  std::lock_guard lock(mutex_);
  RecordedAspiRequest recorded;
  // SRB_Cmd is the first byte of all three records.
  recorded.command = *static_cast<const std::uint8_t*>(request);
  recorded.address = request;
  if (recorded.command == SC_HA_INQUIRY) {
    std::memcpy(&recorded.haInquiry, request, sizeof(SrbHaInquiry));
  } else if (recorded.command == SC_ABORT_SRB) {
    std::memcpy(&recorded.abort, request, sizeof(SrbAbort));
  } else {
    // Every other command code, unknown ones too, is copied as an execution record.
    std::memcpy(&recorded.exec, request, sizeof(SrbExecScsiCmd));
  }
  requests_.push_back(recorded);
  if (recorded.command == SC_ABORT_SRB) return Abort(recorded.abort);

  // A host adapter inquiry also consumes one scripted answer, even though it is answered at once.
  const AspiAnswer answer = NextAnswer();
  // SRB_Status sits at byte 1 in all three records, so this offset also works for an inquiry.
  auto* status = static_cast<std::uint8_t*>(request) + offsetof(SrbExecScsiCmd, SRB_Status);
  // A refusal, and every request other than a command execution, is answered at once.
  if (answer.kind == AspiAnswer::Kind::RefusedAtOnce || recorded.command != SC_EXEC_SCSI_CMD) {
    *status = answer.status;
    return answer.status;
  }
  *status = SS_PENDING;
  auto* record = static_cast<SrbExecScsiCmd*>(request);
  pending_.push_back(Pending{record, reinterpret_cast<AspiEvent>(record->SRB_PostProc), answer, false});
  return SS_PENDING;
}

// The abort is accepted when it names a request the layer holds; only a request answered
// PendingUntilAborted is finished by it, a late one stays with the layer.
std::uint32_t FakeAspi::Abort(const SrbAbort& abort) {
  // Runs with mutex_ already held by SendCommand.
  for (Pending& pending : pending_) {
    if (pending.record != abort.SRB_ToAbort) continue;
    if (!pending.finished && pending.answer.kind == AspiAnswer::Kind::PendingUntilAborted) {
      WriteCompletion(*pending.record, pending.answer);
      pending.finished = true;
    }
    // The abort is accepted even when the named request has already finished or has a different
    // kind of answer.
    return SS_COMP;
  }
  // The named request is not held: it was never accepted, was refused, or was already taken by a
  // wait.
  return SS_ERR;
}

AspiEvent FakeAspi::CreateCompletionEvent() {
  std::lock_guard lock(mutex_);
  // A failed creation does not use up an event number.
  if (eventsFail_) return 0;
  const AspiEvent event = nextEvent_++;
  ++eventsCreated_;
  openEvents_.insert(event);
  return event;
}

bool FakeAspi::WaitCompletionEvent(AspiEvent event, Milliseconds timeout) {
  std::lock_guard lock(mutex_);
  waitTimeouts_.push_back(timeout);
  // The time-out is recorded even for a wait on a closed or unknown event.
  if (openEvents_.count(event) == 0) return false;
  const auto pending = std::find_if(pending_.begin(), pending_.end(),
                                    [event](const Pending& candidate) { return candidate.event == event; });
  if (pending == pending_.end()) return false;
  // A PendingThenSignalled request finishes at its first wait, whatever the time-out.
  if (!pending->finished && pending->answer.kind == AspiAnswer::Kind::PendingThenSignalled) {
    WriteCompletion(*pending->record, pending->answer);
    pending->finished = true;
  }
  if (!pending->finished) return false;
  pending_.erase(pending);  // the event is auto-reset: one wait takes the signal
  return true;
}

void FakeAspi::CloseCompletionEvent(AspiEvent event) {
  std::lock_guard lock(mutex_);
  // Closing does not drop a pending request; FinishLateRequests can still write its record.
  openEvents_.erase(event);
}

AspiAnswer FakeAspi::NextAnswer() {
  if (answers_.empty()) return AspiAnswer::Completed();
  AspiAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void FakeAspi::WriteCompletion(SrbExecScsiCmd& record, const AspiAnswer& answer) {
  // Sense is clamped to the 24-byte area: 30 scripted bytes write 24, and none leaves the area
  // untouched.
  const std::size_t senseBytes = std::min<std::size_t>(answer.sense.size(), ASPI_SENSE_AREA_SIZE);
  std::copy_n(answer.sense.begin(), senseBytes, record.SenseArea);
  // Data is copied only for a data-in request with a buffer, at most SRB_BufLen bytes; for
  // example, 512 scripted bytes into a 256-byte buffer copy 256.
  if ((record.SRB_Flags & SRB_DIR_IN) != 0 && record.SRB_BufPointer != nullptr) {
    const std::size_t dataBytes = std::min<std::size_t>(answer.dataIn.size(), record.SRB_BufLen);
    std::copy_n(answer.dataIn.begin(), dataBytes, record.SRB_BufPointer);
  }
  record.SRB_HaStat = answer.adapterStatus;
  record.SRB_Status = answer.status;
}

}  // namespace hlx::platform::fake
