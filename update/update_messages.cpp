/*
 * Builds the update's message boxes: each goes through the owner's ShowOwnedMessage with the
 * loaded caption text and one stop-icon, OK style.
 */
#include "update/update_messages.h"

#include "drive/command_failure.h"
#include "platform/win_defs.h"
#include "resources/texts.h"
#include "update/job_owner.h"

namespace hlx {

namespace {

constexpr char LINE_BREAK[] = "\r\n";
constexpr unsigned UPDATE_BOX_STYLE = win::MB_ICONHAND | win::MB_OK;

void ShowUpdateBox(JobOwner& owner, const std::string& text) {
  owner.ShowOwnedMessage(text, LoadText(IDS_CAPTION), UPDATE_BOX_STYLE);
}

}  // namespace

void ShowCommandFailure(JobOwner& owner) {
  std::string report;
  // The report comes first, from the request that just failed; the box text then puts it on its
  // own line after the error text.
  FormatCommandFailure(report);
  ShowUpdateBox(owner, LoadText(IDS_COMMAND_ERROR) + LINE_BREAK + report);
}

void ShowIncompatibleImage(JobOwner& owner) { ShowUpdateBox(owner, LoadText(IDS_INCOMPATIBLE_FILE)); }

void ShowFileOpenError(JobOwner& owner, const std::string& path) {
  ShowUpdateBox(owner, LoadText(IDS_FILE_OPEN_ERROR) + path);
}

void ShowFirmwareNotTaken(JobOwner& owner, const std::string& report) { ShowUpdateBox(owner, report); }

}  // namespace hlx
