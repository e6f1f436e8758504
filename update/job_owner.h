#pragma once
// The dialog that a job works for: it receives the job's messages and owns the message boxes shown while
// the job runs. The transfer reports to it; the job worker starts the jobs that talk to it.

#include <cstdint>
#include <string>

#include "platform/win_defs.h"

namespace hlx {

inline constexpr std::uint32_t WM_JOB_DONE = win::WM_APP + 1;

// wParam of WM_JOB_DONE.
inline constexpr std::uintptr_t JOB_RESULT_NONE = 0;
inline constexpr std::uintptr_t JOB_RESULT_UPDATED = 1;
inline constexpr std::uintptr_t JOB_RESULT_UPDATE_FAILED = 2;
inline constexpr std::uintptr_t JOB_RESULT_IDENTITY = 3;
inline constexpr std::uintptr_t JOB_RESULT_TRANSFER_STARTED = 4;
// Job 1303 stopped before it wrote anything: the drive it asked again is not the one decided on, or its
// firmware is no longer older than the approved image. The owner says "It is unnecessary to update."
inline constexpr std::uintptr_t JOB_RESULT_NOT_NEEDED = 5;
// lParam of WM_JOB_DONE.
inline constexpr std::intptr_t JOB_INTERIM = 0;
inline constexpr std::intptr_t JOB_END = 5;

// How far the transfer of one image has come: the bytes of it that the drive has accepted.
enum class ImageKind : std::uint8_t { Loader, Main };
struct TransferProgress {
  ImageKind image = ImageKind::Loader;
  std::uint32_t written = 0;
  std::uint32_t total = 0;
  bool operator==(const TransferProgress&) const = default;
};

class JobOwner {
 public:
  virtual ~JobOwner() = default;
  // Called on the job's thread after each block that the drive accepted; it costs the drive nothing.
  // An owner that shows it posts it to its window; the others ignore it.
  virtual void ReportTransferProgress(const TransferProgress&) {}
  // Posts WM_JOB_DONE with `result` and `end` to the owner's window; callable from any thread.
  virtual void PostJobDone(std::uintptr_t result, std::intptr_t end) = 0;
  // Shows a message box owned by the owner's window, modal on the calling thread; returns the button.
  virtual int ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) = 0;
};

}  // namespace hlx
