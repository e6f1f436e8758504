#pragma once
// A second process for the tests of machine-wide objects: a forked child runs a step, reports that it is
// ready, and then either finishes when told to or is killed. Pipes carry the hand-over, so nothing sleeps.
// The child leaves with _exit, so that no destructor of the parent's objects runs in it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace hlx::platform::test_support {

class ChildProcess {
 public:
  // Exit codes of the child: the step's own verdict, or the hand-over failing.
  static constexpr int STEP_PASSED = 0;
  static constexpr int STEP_FAILED = 1;
  static constexpr int HANDOVER_FAILED = 2;

  // Starts a child that runs `step` (true when it did what it should) and then waits to be finished.
  explicit ChildProcess(const std::function<bool()>& step) {
    if (::pipe(ready_) != 0 || ::pipe(finish_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) RunChild(step);
    ::close(ready_[1]);
    ::close(finish_[0]);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) Kill();
    ::close(ready_[0]);
    ::close(finish_[1]);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // Blocks until the child has run its step; true when the step succeeded.
  bool WaitReady() {
    char verdict = 0;
    return ::read(ready_[0], &verdict, 1) == 1 && verdict == 1;
  }

  // Lets the child end normally and returns its exit code.
  int Finish() {
    const char go = 1;
    if (::write(finish_[1], &go, 1) != 1) return HANDOVER_FAILED;
    return Reap();
  }

  // Ends the child the hard way, as a crash would.
  void Kill() {
    ::kill(pid_, SIGKILL);
    Reap();
  }

 private:
  [[noreturn]] void RunChild(const std::function<bool()>& step) {
    ::close(ready_[0]);
    ::close(finish_[1]);
    const char verdict = step() ? 1 : 0;
    if (::write(ready_[1], &verdict, 1) != 1) ::_exit(HANDOVER_FAILED);
    char go = 0;
    if (::read(finish_[0], &go, 1) != 1) ::_exit(HANDOVER_FAILED);
    ::_exit(verdict == 1 ? STEP_PASSED : STEP_FAILED);
  }

  int Reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : HANDOVER_FAILED;
  }

  int ready_[2] = {-1, -1};
  int finish_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace hlx::platform::test_support
