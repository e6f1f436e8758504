#pragma once
// The drive job worker: every drive operation runs as one job on a worker thread. A job is a value: the
// requester hands the worker the job's code, the drive it is for and, for an update, what the decision
// approved; the worker hands back a result value, which reaches the requester with the job's final
// WM_JOB_DONE (or, for a job it waits for, at the end of that wait). The requester and the worker share
// nothing else of the job.
//
// At most one worker runs at any time: a starter first waits for a previous worker to end, so no two
// jobs ever send commands at once.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "drive/discovery.h"
#include "platform/clock.h"
#include "update/job_owner.h"

namespace hlx {

struct ApprovedUpdate;

// Job codes: the two discovery jobs carry the SCSI operation code plus 100h.
inline constexpr std::uint32_t JOB_SCAN_INQUIRY = 274;
inline constexpr std::uint32_t JOB_SCAN_DRIVE_INFO = 316;
inline constexpr std::uint32_t JOB_DISC_CHECK = 1301;
inline constexpr std::uint32_t JOB_READ_IDENTITY = 1302;
inline constexpr std::uint32_t JOB_UPDATE = 1303;

inline constexpr platform::Milliseconds JOB_WAIT_TIMEOUT{5000};

inline constexpr std::size_t IDENTITY_COPY_SIZE = 254;
using IdentityCopy = std::array<std::uint8_t, IDENTITY_COPY_SIZE>;

// What a job needs, handed to its worker whole.
struct DriveJob {
  std::uint32_t code = 0;
  DriveEntry drive{};                              // the drive its commands go to
  std::shared_ptr<const ApprovedUpdate> approved;  // JOB_UPDATE: what the decision approved (read only)
};

// What a job hands back.
struct JobResult {
  std::optional<std::uintptr_t> message;  // wParam of the final WM_JOB_DONE; none for the discovery probes
  IdentityCopy identity{};                // JOB_READ_IDENTITY: the INQUIRY data, whatever its outcome
  bool identityValid = false;             // ... and whether the INQUIRY completed
  std::string failureReport;              // ... the report of that INQUIRY when it failed
  bool discPresent = true;                // JOB_DISC_CHECK: false only when a check showed no medium
};

// The owner of the main worker's messages: set by the main dialog while it lives; used on the
// user-interface thread only (jobs reach their owner through their worker).
extern JobOwner* MainDialog;
extern JobOwner* AutoDialog;  // the same for the automatic mode

// Runs one job for `owner` on the calling thread (the body of a worker) and returns its result.
JobResult RunDriveJob(const DriveJob& job, JobOwner& owner);

// The disc check (job 1301): false when a check shows that no medium is in the drive.
bool RunDiscCheck();

// A starter waits this long for a previous worker to end before it refuses to start another one: the
// longest a single drive request may take.
inline constexpr platform::Milliseconds PREVIOUS_JOB_WAIT{130 * 1000};

// Starts the workers of one owner dialog. Discovery runs its probes through it as well. Used on the
// owner's (the user-interface) thread only.
class JobWorker final : public ScanJobs {
 public:
  explicit JobWorker(JobOwner& owner);
  // Cuts the workers off from the owner (a worker that still runs talks to nobody from then on) and
  // joins the last worker when it has ended; one that has not keeps what it uses alive by itself.
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // Starts a worker for `job`; with `wait`, waits for it at most 5000 ms. Returns true when the job was
  // started; false when a previous worker still runs after PREVIOUS_JOB_WAIT.
  bool StartDriveJob(DriveJob job, bool wait);
  // The same after opening DriveHandle for the job's drive letter when it is closed; false (and no job)
  // when the volume does not open.
  bool StartDriveJobForLetter(DriveJob job, bool wait);

  // After a start with wait: whether the job ended within the wait, so its result may be read.
  bool LastJobFinished() const;
  // The result of the last job started with wait, once it has ended.
  std::optional<JobResult> WaitedResult() const;
  // The result that a final WM_JOB_DONE announces: results are handed over in the order of their
  // messages, one per final message.
  std::optional<JobResult> TakeEndedResult();
  // Whether a worker is still running.
  bool IsBusy() const;
  // Waits until no worker runs (on the installed clock, bounded by `timeout`); true when none runs.
  bool WaitUntilIdle(platform::Milliseconds timeout);
  // From now on no worker reaches the owner; waits for a call to it in progress.
  void CutOffOwner();

  // The owner's part of WM_JOB_DONE: a final message closes DriveHandle, unless it comes late, from a job
  // that ended before the one that runs now (that job's volume is not this message's to close).
  void OnJobDone(std::intptr_t end);

  // ScanJobs: discovery probes run as jobs 316 and 274 with a wait.
  bool Run(ScanStep step) override;
  bool RunForLetter(ScanStep step, char letter) override;
  // Never closes the volume under a running request: while a worker runs, its end closes it.
  void CloseDriveHandle() override;

 private:
  struct Job;
  class OwnerLink;
  bool Launch(DriveJob job, bool wait);
  bool CurrentJobEnded() const;
  std::shared_ptr<OwnerLink> link_;
  std::shared_ptr<Job> current_;
  bool lastJobFinished_ = true;
};

}  // namespace hlx
