#pragma once
// The drive job worker: every drive operation runs as one job on a short-lived worker thread. The
// requester writes the job mailbox, starts the worker and either waits for it (at most 5000 ms) or
// learns its outcome from WM_JOB_DONE, which the worker posts to its owner's window.
//
// At most one worker runs at any time: a starter first waits for a previous worker to end, so no two
// jobs ever touch the shared records at once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drive/discovery.h"
#include "platform/clock.h"
#include "platform/win_defs.h"

namespace hlx {

inline constexpr std::uint32_t WM_JOB_DONE = win::WM_APP + 1;

// wParam of WM_JOB_DONE.
inline constexpr std::uintptr_t JOB_RESULT_NONE = 0;
inline constexpr std::uintptr_t JOB_RESULT_UPDATED = 1;
inline constexpr std::uintptr_t JOB_RESULT_UPDATE_FAILED = 2;
inline constexpr std::uintptr_t JOB_RESULT_IDENTITY = 3;
inline constexpr std::uintptr_t JOB_RESULT_TRANSFER_STARTED = 4;
// lParam of WM_JOB_DONE.
inline constexpr std::intptr_t JOB_INTERIM = 0;
inline constexpr std::intptr_t JOB_END = 5;

// Job codes: the two discovery jobs carry the SCSI operation code plus 100h.
inline constexpr std::uint32_t JOB_SCAN_INQUIRY = 274;
inline constexpr std::uint32_t JOB_SCAN_DRIVE_INFO = 316;
inline constexpr std::uint32_t JOB_DISC_CHECK = 1301;
inline constexpr std::uint32_t JOB_READ_IDENTITY = 1302;
inline constexpr std::uint32_t JOB_UPDATE = 1303;

inline constexpr platform::Milliseconds JOB_WAIT_TIMEOUT{5000};

inline constexpr std::size_t IDENTITY_COPY_SIZE = 254;
inline constexpr std::size_t ACCESS_CODE_SIZE = 4;

// How far the transfer of one image has come: the bytes of it that the drive has accepted.
enum class ImageKind : std::uint8_t { Loader, Main };
struct TransferProgress {
  ImageKind image = ImageKind::Loader;
  std::uint32_t written = 0;
  std::uint32_t total = 0;
  bool operator==(const TransferProgress&) const = default;
};

// The dialog that receives a worker's messages and owns the message boxes shown during its jobs.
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

// --- the job mailbox: process-wide, one instance each ---------------------------------------------
extern JobOwner* AutoDialog;
extern JobOwner* MainDialog;
extern std::array<std::uint8_t, ACCESS_CODE_SIZE> AccessCode;
extern int DiscPresent;
extern std::array<std::uint8_t, IDENTITY_COPY_SIZE> IdentityCopy;
// Whether the INQUIRY of the last identity job completed, so that IdentityCopy holds that drive's answer.
extern bool IdentityValid;
extern std::string MainImagePath;    // the whole path, whatever its length
extern std::string LoaderImagePath;
extern std::uint32_t JobCode;

// Sets AccessCode to the fixed value that the identity block carries.
void SetAccessCode();
// Puts the mailbox back to its program-start value.
void ResetJobMailbox();

// Runs one job for `owner` on the calling thread (the body of DriveJobThread). Returns the result that the
// job's final WM_JOB_DONE carries, or nothing for the discovery jobs, which post nothing.
std::optional<std::uintptr_t> RunDriveJob(std::uint32_t jobCode, JobOwner& owner);

// The disc check (job 1301): sets DiscPresent to 0 when a check shows that no medium is in the drive.
void RunDiscCheck();

// A starter waits this long for a previous worker to end before it refuses to start another one: the
// longest a single drive request may take.
inline constexpr platform::Milliseconds PREVIOUS_JOB_WAIT{130 * 1000};

// Starts the workers of one owner dialog. Discovery runs its probes through it as well.
class JobWorker final : public ScanJobs {
 public:
  explicit JobWorker(JobOwner& owner);
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // Starts a worker for JobCode bound to this worker's owner; with `wait`, waits for it at most 5000 ms.
  // Returns true when the job was started; false when a previous worker still runs after PREVIOUS_JOB_WAIT.
  bool StartDriveJob(bool wait);
  // Opens DriveHandle for `letter` when it is closed; false (and no job) when the volume does not open.
  bool StartDriveJobForLetter(char letter, bool wait);

  // After a start with wait: whether the job ended within the wait, so its results may be read.
  bool LastJobFinished() const;
  // Whether a worker is still running.
  bool IsBusy() const;
  // Waits until no worker runs (on the installed clock, bounded by `timeout`); true when none runs.
  bool WaitUntilIdle(platform::Milliseconds timeout);

  // The owner's part of WM_JOB_DONE: a final message closes DriveHandle, unless it comes late, from a job
  // that ended before the one that runs now (that job's volume is not this message's to close).
  void OnJobDone(std::intptr_t end);

  // ScanJobs: discovery probes run as jobs 316 and 274 with a wait.
  bool Run(ScanStep step) override;
  bool RunForLetter(ScanStep step, char letter) override;
  // Never closes the volume under a running request: while a worker runs, its end closes it.
  void CloseDriveHandle() override;

  JobOwner& Owner() { return owner_; }

 private:
  struct Job;
  bool Launch(bool wait);
  bool CurrentJobEnded() const;
  JobOwner& owner_;
  std::shared_ptr<Job> current_;
  bool lastJobFinished_ = true;
};

}  // namespace hlx
