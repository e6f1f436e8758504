#pragma once
// A FIFO in a file's place, for the checks that opening an image never waits for a writer, and a bounded
// run of a step that might wait after all: when it has not ended in time, the FIFO's writing end is
// opened and closed, so the waiting open goes on and the check fails instead of hanging.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace hlx::test_support {

class FifoInPlace {
 public:
  explicit FifoInPlace(std::string path) : path_(std::move(path)) {}
  // Makes the FIFO at the path (which must be free); false when it could not be made.
  bool Make() const { return ::mkfifo(path_.c_str(), S_IRUSR | S_IWUSR) == 0; }
  // Opens the writing end without waiting and closes it again: a reader that waits in its open goes on,
  // and its reads see the end at once.
  void Unblock() const {
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }

 private:
  std::string path_;
};

// Runs `step` on a thread of its own and waits for it at most `limit` of real time (no longer than the
// step takes). When it is still running then, `unblock` is called until it ends. True when it ended in time.
inline bool EndsWithin(std::chrono::milliseconds limit, const std::function<void()>& step,
                       const std::function<void()>& unblock) {
  constexpr std::chrono::milliseconds UNBLOCK_RETRY{100};
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  std::thread runner([&] {
    step();
    ended.set_value();
  });
  const bool inTime = end.wait_for(limit) == std::future_status::ready;
  if (!inTime) {
    do {
      unblock();
    } while (end.wait_for(UNBLOCK_RETRY) != std::future_status::ready);
  }
  runner.join();
  return inTime;
}

}  // namespace hlx::test_support
