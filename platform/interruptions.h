#pragma once
// Interruptions seam: requests from outside the program to end it (on Linux the signals SIGINT, SIGTERM,
// SIGHUP and SIGQUIT). Once firmware is being written, ending the program would leave the drive with half
// a firmware, so the update marks the stretch from its first firmware write to the drive's answer after
// its restart; a request that arrives inside that stretch waits until the stretch is over. Outside it, a
// request ends the program cleanly: the window host is asked to quit, so the dialogs tear down as they do
// at any other end (volume given up, screen saver and session state restored); a teardown that waits for
// a drive command that does not answer is cut short (Linux), so that the program ends within two seconds.

namespace hlx::platform {

class Interruptions {
 public:
  virtual ~Interruptions() = default;
  // Opens the uninterruptible stretch. False, and no stretch, when the program has already been asked to
  // end: the caller then writes nothing and gives up.
  virtual bool BeginUninterruptible() = 0;
  // Closes the stretch; a request to end that arrived meanwhile is acted on now.
  virtual void EndUninterruptible() = 0;
};

// The stand-in where nothing from outside can interrupt the program, and for tests that do not look at
// interruptions: every stretch opens.
Interruptions& NoInterruptions();

}  // namespace hlx::platform
