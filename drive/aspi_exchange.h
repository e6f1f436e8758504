#pragma once
// The hand-over of one ASPI request record to the layer and back. The layer may write a record it has
// accepted until it signals the request's completion, which can come long after the program stopped
// waiting for it. So the layer always gets the transport's own working record, never the process-wide
// AspiRequest, and that record is never reused while the layer may still write it: a request that outlives
// its wait is aborted through the layer, and when the layer does not give it back even then, the record
// and its event are left to the layer and nothing more is sent until the layer has finished it.

#include <cstdint>

#include "platform/aspi.h"

namespace hlx {

inline constexpr std::uint32_t PASSTHROUGH_TIMEOUT_SECONDS = 120;
// An ASPI request has no time-out of its own; we still never wait without end for the layer.
inline constexpr std::uint32_t ASPI_COMPLETION_TIMEOUT_MS = (PASSTHROUGH_TIMEOUT_SECONDS + 10) * 1000;
// A request given up after that wait is aborted; the layer gets this long to finish it before its record
// is left to the layer and further requests are refused until the layer lets go of it.
inline constexpr std::uint32_t ASPI_ABORT_TIMEOUT_MS = 10 * 1000;

struct AspiOutcome {
  int status = platform::SS_ERR;  // the request's status as judged; SS_COMP only for a completed request
  bool refused = true;            // no answer of the target came back, so the request carries no sense
};

// Carries the filled `request` to `layer` and waits for it at most ASPI_COMPLETION_TIMEOUT_MS. Names a
// fresh completion event in it; afterwards `request` holds what the layer wrote into the record, unless
// the layer kept the record after its abort (then `request` is left as it was filled).
AspiOutcome ExchangeAspiRequest(platform::AspiLayer& layer, platform::SrbExecScsiCmd& request);

// Drops a request left to a layer that no longer exists (tests install a new layer for each case).
void ForgetAbandonedAspiRequest();

}  // namespace hlx
