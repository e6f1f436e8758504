#pragma once
// The message boxes of the update: shown on the worker thread, owned by the job's owner dialog, with the
// program's caption, the stop icon and an OK button.

#include <string>

namespace hlx {

class JobOwner;

// "command error occured", a line break and the report of the command that has just failed. Call it
// before any other command is sent: the report reads the last request.
void ShowCommandFailure(JobOwner& owner);
// "imcompatible firmware file": an image that does not belong to the drive.
void ShowIncompatibleImage(JobOwner& owner);
// "file open error" immediately followed by the path as the job mailbox holds it.
void ShowFileOpenError(JobOwner& owner, const std::string& path);
// The drive came back with another firmware than the one written: `report` names both versions.
void ShowFirmwareNotTaken(JobOwner& owner, const std::string& report);

}  // namespace hlx
