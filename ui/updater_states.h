#pragma once
// The main dialog's states as one table: for each state the controls that are usable, whether Close
// (the button and the system menu's Close), OK (Enter) and Escape end the dialog, and how the shutdown
// and suspend queries are answered. The dialog applies a state through one function that reads its row,
// so every host shows the same table.

#include <cstdint>
#include <span>

namespace hlx {

enum class UpdaterState {
  Initialising,     // the modal run begins
  ReadingIdentity,  // the selected drive's identity is being read; no decision yet
  UpdateRequested,  // Update was pressed during the identity read: the decision decides whether it runs
  Ready,            // a decision is shown (or a failed check left the previous one)
  Updating,         // the update job runs
  Writing,          // ... and the progress window is shown
  Restarting,       // the firmware is written; the restart has been asked for
  Closing,          // the dialog is ending
};

struct UpdaterStateRow {
  UpdaterState state;
  bool driveList;      // the drive list (1000) is enabled
  bool update;         // the update button (1002)
  bool close;          // the close button (2)
  bool systemClose;    // the system menu's Close
  bool closeActs;      // Close ends the dialog (once no job runs)
  bool okActs;         // OK (Enter) ends it
  bool escapeActs;     // Escape ends it
  bool allowEndSession;  // a shutdown or log-off is let through (otherwise refused with text 115)
  bool allowSuspend;     // a suspend request is let through
};

// The row of `state`.
const UpdaterStateRow& RowOf(UpdaterState state);
// Every row, in the order of the states.
std::span<const UpdaterStateRow> UpdaterStateTable();

}  // namespace hlx
