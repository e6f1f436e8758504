#include "platform/dialog_state.h"

#include "platform/platform.h"

namespace hlx::platform {

namespace {
constexpr std::uint64_t WHOLE = 100;
}  // namespace

// The percentage is rounded down, so 100% means every byte has gone.
std::string BytesWrittenLine(std::uint64_t written, std::uint64_t total) {
  const std::uint64_t percent = total == 0 ? WHOLE : written * WHOLE / total;
  return FillPlaceholders(Seams().words->bytesWritten,
                          {std::to_string(written), std::to_string(total), std::to_string(percent)});
}

}  // namespace hlx::platform
