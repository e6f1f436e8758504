#pragma once
// The program's own receiver of requests from outside to end it, made first thing in main(). Each
// platform has its implementation (platform/linux: the signals; platform/win32: none apply).

#include <memory>

#include "platform/interruptions.h"

namespace hlx::platform {

class ProgramInterruptions final : public Interruptions {
 public:
  // Prepares the process. Runs before any other thread starts, so that every thread inherits what it sets.
  ProgramInterruptions();
  ~ProgramInterruptions() override;
  ProgramInterruptions(const ProgramInterruptions&) = delete;
  ProgramInterruptions& operator=(const ProgramInterruptions&) = delete;

  // Starts taking the requests. One that asks the program to end goes to the installed window host as
  // its quit request, so the program ends through the normal teardown of its dialogs; where that teardown
  // has not ended a moment later (it waits for a drive command that does not answer), the process ends
  // without the rest of it, outside the uninterruptible stretch only.
  void Watch();

  bool BeginUninterruptible() override;
  void EndUninterruptible() override;
  // Whether a request from outside has asked the program to end.
  bool EndRequested() const;

  // The end of main(), after every teardown: returns `exitCode` when nothing from outside ended the program;
  // otherwise it ends the process as that request would have ended it and does not return.
  int Finish(int exitCode);

 private:
  struct Receiver;
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace hlx::platform
