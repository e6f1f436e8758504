#pragma once
// An interruption seam for tests: records each uninterruptible stretch that the program marks (with a
// position that the test chooses, such as the number of commands sent so far) and plays a request from
// outside to end the program.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/interruptions.h"

namespace hlx::platform::fake {

class RecordingInterruptions final : public Interruptions {
 public:
  enum class Mark { Begin, Refused, End };
  struct Event {
    Mark mark = Mark::Begin;
    std::size_t position = 0;  // what `position` answered when the event happened
  };

  // Refused stretches from now on, as in a program that has been asked to end.
  void RequestEnd() {
    std::lock_guard lock(mutex_);
    endRequested_ = true;
  }

  bool BeginUninterruptible() override {
    std::lock_guard lock(mutex_);
    events_.push_back({endRequested_ ? Mark::Refused : Mark::Begin, Position()});
    return !endRequested_;
  }
  void EndUninterruptible() override {
    std::lock_guard lock(mutex_);
    events_.push_back({Mark::End, Position()});
  }

  std::vector<Event> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Where the program stands when it marks a stretch; 0 when not set.
  std::function<std::size_t()> position;

 private:
  std::size_t Position() const { return position ? position() : 0; }

  mutable std::mutex mutex_;
  bool endRequested_ = false;
  std::vector<Event> events_;
};

}  // namespace hlx::platform::fake
