// The Windows program runs in the GUI subsystem without a console: Ctrl-C, Ctrl-Break and console close
// events never reach it, and the system's own requests to end a session come as WM_QUERYENDSESSION to
// the dialogs. Nothing from outside interrupts it here, so every uninterruptible stretch simply opens.

#include "platform/program_interruptions.h"

namespace hlx::platform {

struct ProgramInterruptions::Receiver {};

ProgramInterruptions::ProgramInterruptions() : receiver_(std::make_unique<Receiver>()) {}
ProgramInterruptions::~ProgramInterruptions() = default;

void ProgramInterruptions::Watch() {}

bool ProgramInterruptions::BeginUninterruptible() { return true; }

void ProgramInterruptions::EndUninterruptible() {}

bool ProgramInterruptions::EndRequested() const { return false; }

int ProgramInterruptions::Finish(int exitCode) { return exitCode; }

}  // namespace hlx::platform
