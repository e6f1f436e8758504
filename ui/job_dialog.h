#pragma once
// What the two mode dialogs share: they own the drive jobs (the worker posts its completion messages to
// them and shows its boxes over them), they set up the run the same way, show and close the progress
// window on the job's word, refuse shutdown before a successful update and suspend always, and give up
// the worker, the drive's volume, the screen saver and the buffers in the same order at their end.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ui/dialog_base.h"
#include "ui/run_setup.h"
#include "ui/run_summary.h"
#include "update/job_worker.h"

namespace hlx {

class CDlgIndicater;

// Posted to a mode dialog when the transfer has reported progress; the dialog reads the latest report.
inline constexpr std::uint32_t WM_TRANSFER_PROGRESS = win::WM_APP + 2;

class CJobDialog : public CDialogBase, public JobOwner {
 public:
  // `ownerSlot` is the process-wide reference through which jobs find this dialog (MainDialog or
  // AutoDialog); `indicatorSlot` the reference to the progress window it shows (MainIndicator or
  // AutoIndicator).
  CJobDialog(int templateId, JobOwner*& ownerSlot, CDlgIndicater*& indicatorSlot);
  ~CJobDialog() override;

  // JobOwner
  void PostJobDone(std::uintptr_t result, std::intptr_t end) override;
  int ShowOwnedMessage(const std::string& text, const std::string& caption, unsigned type) override;
  // Keeps the latest report and posts WM_TRANSFER_PROGRESS unless one is still queued: thousands of blocks
  // never flood the window's queue, and the window always ends up showing the last count.
  void ReportTransferProgress(const TransferProgress& progress) override;

  bool UpdateDone() const { return m_bUpdateDone != 0; }
  // Whether a drive job of this dialog still runs, and a wait for its end of at most `timeout` (on the
  // installed clock) that tells whether it ended.
  bool JobRunning() const { return worker_.IsBusy(); }
  bool WaitForJobs(platform::Milliseconds timeout) { return worker_.WaitUntilIdle(timeout); }
  // What this run did: whole once its jobs have ended.
  RunFacts Facts() const;

  // Waits (bounded) for a running job and cuts the workers off from this dialog: called first thing by
  // each dialog's destructor, while the dialog is still whole, and never undone.
  void LetGoOfJobs();

 protected:
  enum class SetupOutcome { Ready, AnotherUpdater, NoBuffers };
  // The updater mutex, the screen saver switched off for the run, the buffers and the access method.
  SetupOutcome SetUpRun();

  bool OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;
  // A job's notification (WM_JOB_DONE's wParam), after the drive's volume has been given up at a job's end;
  // with a final message, the result value of the job that ended.
  virtual void OnJobResult(std::uintptr_t result, const JobResult* ended) = 0;
  // Whether a shutdown or log-off may go ahead now; refused ones are told text 115.
  virtual bool EndSessionAllowed() const { return UpdateDone(); }

  // Starts `code` for DriveTable entry `entry`: by its volume's letter over pass-through, by its address
  // over ASPI. False when no job started (the volume does not open, or a job still runs).
  bool StartJobForDrive(std::uint32_t code, int entry, bool wait,
                        std::shared_ptr<const ApprovedUpdate> approved = nullptr);
  // Whether this process may write firmware; where it may not, says so (text 126) first.
  bool MayWriteFirmware();

  void ShowProgressWindow();
  void CloseProgressWindow();
  // The firmware is written: the shutdown query is answered yes from now on.
  void MarkUpdateDone();
  // The drive that the version decision was made for, with both versions.
  void NoteDecision(char letter, const std::string& driveVersion, const std::string& imageVersion, bool notNewer);
  // The run stops before any write because of what `text` says.
  void NoteStop(const std::string& text);

  JobWorker worker_{*this};
  ScreenSaverSwitch screenSaver_;

 private:
  std::intptr_t OnQueryEndSession();
  void ShowLatestTransferProgress();

  JobOwner*& ownerSlot_;
  CDlgIndicater*& indicatorSlot_;
  std::unique_ptr<CDlgIndicater> indicator_;
  int m_bUpdateDone = 0;
  bool runHeld_ = false;
  bool jobsLetGo_ = false;
  bool jobsEnded_ = true;  // whether the last job had ended when the jobs were let go  // the session holds off sleep, idle and shutdown for this run
  std::mutex progressMutex_;
  TransferProgress latestProgress_;  // guarded by progressMutex_
  bool progressQueued_ = false;      // guarded by progressMutex_
  // Written by this thread (the decision) and by the worker (its boxes, its outcome).
  mutable std::mutex factsMutex_;
  RunFacts facts_;                // guarded by factsMutex_
  std::string lastJobMessage_;    // the worker's last box, on one line; guarded by factsMutex_
};

}  // namespace hlx
