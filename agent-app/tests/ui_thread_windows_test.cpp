// The UI thread's loop on Windows: jobs queued from other threads run on the loop's thread in the
// order each thread queued them, also those queued before the loop started, and a stop ends it.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ui_loop_windows.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {
namespace {

TEST(UiThreadOnWindows, RunsQueuedJobsOnItsThreadInOrderUntilStopped) {
  constexpr int kThreads = 4;
  constexpr int kJobsEach = 200;
  std::mutex mutex;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread::id> ran_on;
  bool early_ran = false;
  post_to_ui([&] { early_ran = true; });  // before any loop runs

  std::thread::id loop_thread;
  bool loop_ok = false;
  std::thread loop([&] {
    loop_thread = std::this_thread::get_id();
    loop_ok = run_ui_loop();
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kJobsEach; ++i) {
        post_to_ui([&, t, i] {
          std::lock_guard lock(mutex);
          seen[static_cast<std::size_t>(t)].push_back(i);
          ran_on.push_back(std::this_thread::get_id());
        });
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  // A job that queues a job: the second runs after it, not inside it.
  bool inner = false;
  bool inner_ran_inside = true;
  post_to_ui([&] {
    post_to_ui([&] { inner = true; });
    inner_ran_inside = inner;
  });
  stop_ui_loop();
  loop.join();

  ASSERT_TRUE(loop_ok);
  EXPECT_TRUE(early_ran);
  EXPECT_FALSE(inner_ran_inside);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[static_cast<std::size_t>(t)].size(), std::size_t{kJobsEach});
    for (int i = 0; i < kJobsEach; ++i)
      EXPECT_EQ(seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)], i);
  }
  for (const std::thread::id& id : ran_on) EXPECT_EQ(id, loop_thread);
}

}  // namespace
}  // namespace orvanta::shell
