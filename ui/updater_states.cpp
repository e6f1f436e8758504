#include "ui/updater_states.h"

#include <array>

namespace hlx {

namespace {

constexpr bool ON = true;
constexpr bool OFF = false;

// Escape never ends the dialog, and no state lets the machine suspend. Only a written firmware lets a
// shutdown through. While the update is asked for or runs, nothing ends the dialog and nothing is usable.
constexpr std::array<UpdaterStateRow, 8> ROWS{{
    // state                       list  update close  sysClose closeActs okActs escape endSession suspend
    {UpdaterState::Initialising,    ON,  ON,    ON,    ON,      ON,       ON,    OFF,   OFF,       OFF},
    {UpdaterState::ReadingIdentity, ON,  ON,    ON,    ON,      ON,       ON,    OFF,   OFF,       OFF},
    {UpdaterState::UpdateRequested, OFF, OFF,   OFF,   OFF,     OFF,      OFF,   OFF,   OFF,       OFF},
    {UpdaterState::Ready,           ON,  ON,    ON,    ON,      ON,       ON,    OFF,   OFF,       OFF},
    {UpdaterState::Updating,        OFF, OFF,   OFF,   OFF,     OFF,      OFF,   OFF,   OFF,       OFF},
    {UpdaterState::Writing,         OFF, OFF,   OFF,   OFF,     OFF,      OFF,   OFF,   OFF,       OFF},
    {UpdaterState::Restarting,      OFF, OFF,   OFF,   OFF,     OFF,      OFF,   OFF,   ON,        OFF},
    {UpdaterState::Closing,         OFF, OFF,   OFF,   OFF,     ON,       ON,    OFF,   OFF,       OFF},
}};

constexpr bool RowsFollowTheStates() {
  for (std::size_t i = 0; i < ROWS.size(); ++i) {
    if (static_cast<std::size_t>(ROWS[i].state) != i) return false;
  }
  return true;
}
static_assert(RowsFollowTheStates(), "the table has one row per state, in the order of the states");

}  // namespace

const UpdaterStateRow& RowOf(UpdaterState state) { return ROWS[static_cast<std::size_t>(state)]; }

std::span<const UpdaterStateRow> UpdaterStateTable() { return ROWS; }

}  // namespace hlx
