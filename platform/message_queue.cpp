/*
 * A mutex-guarded first-in, first-out queue shared between posting threads and the taking thread.
 * Post and PostQuit only build an entry for Push, so a quit request waits behind everything posted
 * before it.
 */
#include "platform/message_queue.h"

namespace hlx::platform {

void MessageQueue::Push(const QueuedMessage& entry) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(entry);
  }
  // Notifying after the lock is released lets a woken taker get the mutex at once.
  posted_.notify_all();
}

void MessageQueue::Post(WindowRef window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  QueuedMessage entry;
  entry.window = window;
  entry.message = message;
  entry.wParam = wParam;
  entry.lParam = lParam;
  Push(entry);
}

void MessageQueue::PostQuit(int exitCode) {
  QueuedMessage entry;
  entry.quit = true;
  entry.exitCode = exitCode;
  Push(entry);
}

std::optional<QueuedMessage> MessageQueue::Take(std::optional<TimePoint> deadline) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !queue_.empty(); };
  if (deadline) {
    posted_.wait_until(lock, *deadline, ready);
  } else {
    posted_.wait(lock, ready);
  }
  // Still empty here only when the deadline passed.
  if (queue_.empty()) return std::nullopt;
  QueuedMessage next = queue_.front();
  queue_.pop_front();
  return next;
}

std::optional<QueuedMessage> MessageQueue::TryTake() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  QueuedMessage next = queue_.front();
  queue_.pop_front();
  return next;
}

}  // namespace hlx::platform
