#pragma once
// An ASPI layer for tests: it can be loadable or not, reports a chosen support word, records each
// request record as it receives it and answers each request from a script, either pending and then
// signalled with a final SRB_Status, pending and never signalled, or refused at once with a status.
// It writes sense bytes only when an answer carries them, so a request without new sense data leaves
// the record's sense area as it was.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/aspi.h"

namespace hlx::platform::fake {

struct AspiAnswer {
  enum class Kind { PendingThenSignalled, PendingNeverSignalled, RefusedAtOnce };
  Kind kind = Kind::PendingThenSignalled;
  std::uint8_t status = SS_COMP;        // the final SRB_Status, or the refusal that SendCommand returns
  std::vector<std::uint8_t> sense;      // written from the start of the sense area; empty: left alone
  std::vector<std::uint8_t> dataIn;     // written to SRB_BufPointer for a data-in request

  static AspiAnswer Completed(std::uint8_t finalStatus = SS_COMP, std::vector<std::uint8_t> senseBytes = {});
  static AspiAnswer NeverSignalled();
  static AspiAnswer Refused(std::uint8_t refusal);
};

// One request as the layer received it: the command code tells which of the two records is filled.
struct RecordedAspiRequest {
  std::uint8_t command = 0;
  SrbExecScsiCmd exec{};
  SrbHaInquiry haInquiry{};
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
  static void WriteCompletion(SrbExecScsiCmd& record, const AspiAnswer& answer);

  // A request that has been accepted and that the layer will finish when its event is waited on.
  struct Pending {
    SrbExecScsiCmd* record = nullptr;
    AspiAnswer answer;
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
  std::optional<Pending> pending_;
};

}  // namespace hlx::platform::fake
