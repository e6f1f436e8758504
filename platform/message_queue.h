#pragma once
// The user-interface thread's message queue for hosts that have no system queue of their own: messages
// posted to windows from any thread and the quit request, taken in the order in which they were posted.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/handles.h"

namespace hlx::platform {

struct QueuedMessage {
  WindowRef window = NO_WINDOW;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  bool quit = false;  // the quit request; `exitCode` is its code
  int exitCode = 0;
};

class MessageQueue {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void Post(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  void PostQuit(int exitCode);
  // Takes the next entry, waiting for one until `deadline` (for ever without one); none at the deadline.
  std::optional<QueuedMessage> Take(std::optional<TimePoint> deadline = std::nullopt);
  // Takes the next entry if there is one, without waiting.
  std::optional<QueuedMessage> TryTake();

 private:
  void Push(const QueuedMessage& entry);
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<QueuedMessage> queue_;
};

}  // namespace hlx::platform
