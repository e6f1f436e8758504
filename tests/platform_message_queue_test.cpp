// The hosts' message queue: order across threads, the quit request in its place, and the deadline.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/message_queue.h"

namespace hlx::platform {
namespace {

constexpr std::uint32_t TEST_MESSAGE = 0x8001;
constexpr WindowRef WINDOW = 7;

// A second thread posts 100 messages and then a quit request. The main thread's Take waits with no
// deadline, and the quit must come out only after all 100.
TEST(MessageQueue, KeepsThePostingOrderAcrossThreadsAndTheQuitRequestInItsPlace) {
  MessageQueue queue;
  std::thread poster([&] {
    // wParam carries the posting index, so the order received can be checked against 0 to 99.
    for (std::uintptr_t i = 0; i < 100; ++i) queue.Post(WINDOW, TEST_MESSAGE, i, 0);
    queue.PostQuit(3);
  });
  std::vector<std::uintptr_t> seen;
  for (;;) {
    const auto next = queue.Take();
    ASSERT_TRUE(next);
    if (next->quit) {
      EXPECT_EQ(next->exitCode, 3);
      break;
    }
    EXPECT_EQ(next->window, WINDOW);
    seen.push_back(next->wParam);
  }
  // The thread is joined only after the quit arrives, since that is its last post.
  poster.join();
  ASSERT_EQ(seen.size(), 100u);
  for (std::uintptr_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
  // Nothing follows the quit, so the queue is empty afterwards.
  EXPECT_FALSE(queue.TryTake());
}

TEST(MessageQueue, TakeGivesUpAtItsDeadline) {
  MessageQueue queue;
  // A deadline of now on an empty queue returns empty at once instead of waiting.
  EXPECT_FALSE(queue.Take(std::chrono::steady_clock::now()));
  queue.Post(WINDOW, TEST_MESSAGE, 1, 2);
  // A waiting message is returned even though the deadline has already passed.
  const auto next = queue.Take(std::chrono::steady_clock::now());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->lParam, 2);
}

}  // namespace
}  // namespace hlx::platform
