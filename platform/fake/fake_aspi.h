#pragma once
// An ASPI layer for tests: it can be loadable or not, reports a chosen support word, records each
// request record as it receives it and answers each request from a script, either pending and then
// signalled with a final SRB_Status, refused at once with a status, pending until an abort finishes it,
// or pending and kept by the layer (through an abort too) until the test lets it finish late.
// It writes sense bytes only when an answer carries them, so a request without new sense data leaves
// the record's sense area as it was. An abort (SC_ABORT_SRB) is recorded and answered by the layer
// itself; it takes no answer from the script.

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/aspi.h"

namespace hlx::platform::fake {

struct AspiAnswer {
  enum class Kind { PendingThenSignalled, PendingNeverSignalled, RefusedAtOnce, PendingUntilAborted };
  Kind kind = Kind::PendingThenSignalled;
  std::uint8_t status = SS_COMP;        // the final SRB_Status, or the refusal that SendCommand returns
  std::vector<std::uint8_t> sense;      // written from the start of the sense area; empty: left alone
  std::vector<std::uint8_t> dataIn;     // written to SRB_BufPointer for a data-in request
  std::uint8_t adapterStatus = HASTAT_OK;  // SRB_HaStat of a finished request

  static AspiAnswer Completed(std::uint8_t finalStatus = SS_COMP, std::vector<std::uint8_t> senseBytes = {});
  // Kept by the layer, through an abort too, until FinishLateRequests writes `finalStatus` and the sense.
  static AspiAnswer NeverSignalled(std::uint8_t finalStatus = SS_ABORTED, std::vector<std::uint8_t> senseBytes = {});
  static AspiAnswer Refused(std::uint8_t refusal);
  // Pending until an abort names it; the layer then finishes it with SS_ABORTED.
  static AspiAnswer UntilAborted();
};

// One request as the layer received it: the command code tells which of the records is filled.
struct RecordedAspiRequest {
  std::uint8_t command = 0;
  const void* address = nullptr;  // the record that was handed over
  SrbExecScsiCmd exec{};
  SrbHaInquiry haInquiry{};
  SrbAbort abort{};
};

class FakeAspi final : public AspiLayer {
 public:
  // --- script ---
  void SetLoadable(bool loadable);
  void SetSupportInfo(std::uint32_t word);
  // Answers for the next requests, one each; once they run out a request completes with SS_COMP.
  void QueueAnswers(std::initializer_list<AspiAnswer> answers);
  // Makes CreateCompletionEvent fail (return 0).
  void SetEventsFail(bool fail);
  // Finishes every request the layer still keeps: writes its final status and sense into its record
  // (wherever that record is now) and signals its event.
  void FinishLateRequests();

  // --- record ---
  int LoadCalls() const;
  int SupportInfoCalls() const;
  std::vector<RecordedAspiRequest> Requests() const;
  // The time-out of each wait on a completion event, in the order of the waits.
  std::vector<Milliseconds> WaitTimeouts() const;
  int EventsCreated() const;
  int EventsOpen() const;

  bool Load() override;
  bool IsLoaded() const override;
  std::uint32_t GetSupportInfo() override;
  std::uint32_t SendCommand(void* request) override;
  AspiEvent CreateCompletionEvent() override;
  bool WaitCompletionEvent(AspiEvent event, Milliseconds timeout) override;
  void CloseCompletionEvent(AspiEvent event) override;

 private:
  AspiAnswer NextAnswer();
  std::uint32_t Abort(const SrbAbort& abort);
  static void WriteCompletion(SrbExecScsiCmd& record, const AspiAnswer& answer);

  // A request that has been accepted and not waited for to its end yet. One answered
  // PendingThenSignalled is finished when its event is waited on; the others when an abort or
  // FinishLateRequests finishes them.
  struct Pending {
    SrbExecScsiCmd* record = nullptr;
    AspiEvent event = 0;
    AspiAnswer answer;
    bool finished = false;  // written and signalled, not yet waited for
  };

  mutable std::mutex mutex_;
  bool loadable_ = true;
  bool loaded_ = false;
  bool eventsFail_ = false;
  std::uint32_t supportInfo_ = 0;
  int loadCalls_ = 0;
  int supportInfoCalls_ = 0;
  std::deque<AspiAnswer> answers_;
  std::vector<RecordedAspiRequest> requests_;
  std::vector<Milliseconds> waitTimeouts_;
  AspiEvent nextEvent_ = 1;
  int eventsCreated_ = 0;
  std::set<AspiEvent> openEvents_;
  std::vector<Pending> pending_;
};

}  // namespace hlx::platform::fake
