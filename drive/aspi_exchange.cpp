#include "drive/aspi_exchange.h"

#include <memory>
#include <optional>
#include <utility>

namespace hlx {

namespace {

constexpr platform::AspiEvent NO_EVENT = 0;
constexpr platform::Milliseconds ONLY_LOOK{0};

// The record the layer writes into. When the layer keeps it after an abort it moves to AbandonedRequest
// and a fresh one is made for the next request.
std::unique_ptr<platform::SrbExecScsiCmd> WorkingRecord;

// A request the layer did not give back after its abort: its record and its event stay alive (and the
// event open) until the layer signals that it has finished with them.
struct AbandonedRequest {
  std::unique_ptr<platform::SrbExecScsiCmd> record;
  platform::AspiEvent event = NO_EVENT;
  platform::AspiLayer* layer = nullptr;
};
std::optional<AbandonedRequest> Abandoned;

platform::SrbExecScsiCmd& CurrentRecord() {
  if (!WorkingRecord) WorkingRecord = std::make_unique<platform::SrbExecScsiCmd>();
  return *WorkingRecord;
}

// True when the layer holds no abandoned request any more; one that it has finished is released here.
bool LayerIsFree() {
  if (!Abandoned) return true;
  if (!Abandoned->layer->WaitCompletionEvent(Abandoned->event, ONLY_LOOK)) return false;
  Abandoned->layer->CloseCompletionEvent(Abandoned->event);
  Abandoned.reset();
  return true;
}

// Asks the layer to give up the request in `record` and waits for it to finish the request; true when it
// has, so the record is ours again.
bool AbortAndReclaim(platform::AspiLayer& layer, platform::SrbExecScsiCmd& record, platform::AspiEvent event) {
  platform::SrbAbort abort{};
  abort.SRB_Cmd = platform::SC_ABORT_SRB;
  abort.SRB_HaId = record.SRB_HaId;
  abort.SRB_ToAbort = &record;
  layer.SendCommand(&abort);
  return layer.WaitCompletionEvent(event, platform::Milliseconds{ASPI_ABORT_TIMEOUT_MS});
}

// A completed request: the target answered unless the host adapter reports that it ended the request.
AspiOutcome JudgeCompletion(const platform::SrbExecScsiCmd& record) {
  const int status = record.SRB_Status;
  if (status == platform::SS_COMP) return {status, false};
  if (status == platform::SS_ERR) return {status, record.SRB_HaStat != platform::HASTAT_OK};
  return {status, true};
}

}  // namespace

AspiOutcome ExchangeAspiRequest(platform::AspiLayer& layer, platform::SrbExecScsiCmd& request) {
  // Only one request may be with the layer at a time, an abandoned one included.
  if (!LayerIsFree()) return {platform::SS_ASPI_IS_BUSY, true};
  const platform::AspiEvent event = layer.CreateCompletionEvent();
  if (event == NO_EVENT) return {platform::SS_ERR, true};
  request.SRB_PostProc = reinterpret_cast<void*>(event);

  // The working record starts as the request, so the fields a request does not set (adapter and target
  // status, the sense area) keep what the layer last wrote.
  platform::SrbExecScsiCmd& record = CurrentRecord();
  record = request;
  const auto returned = static_cast<int>(layer.SendCommand(&record));
  if (returned != platform::SS_PENDING) {
    // Refused (or done) at once: nothing will be signalled and the layer is finished with the record.
    request = record;
    layer.CloseCompletionEvent(event);
    return {returned, returned != platform::SS_COMP};
  }
  if (layer.WaitCompletionEvent(event, platform::Milliseconds{ASPI_COMPLETION_TIMEOUT_MS})) {
    request = record;
    layer.CloseCompletionEvent(event);
    return JudgeCompletion(request);
  }
  // Given up: whatever the layer reports for it later, the request counts as aborted.
  if (AbortAndReclaim(layer, record, event)) {
    request = record;
    layer.CloseCompletionEvent(event);
  } else {
    Abandoned = AbandonedRequest{std::move(WorkingRecord), event, &layer};
  }
  return {platform::SS_ABORTED, true};
}

void ForgetAbandonedAspiRequest() { Abandoned.reset(); }

}  // namespace hlx
