/*
 * Exercises the coroutine layer on real worker threads: wake-ups, spawning and aborting, the async
 * lock and blocking jobs. A test builds a Runtime and either blocks in run until a task gives its
 * value, or spawns the task and polls its handle or atomic flags with eventually. Races written
 * with || report the index of the side that ended first, so racing against a short sleep turns
 * "still waiting" into a checkable 1. Flags and counters are atomics because workers write them
 * while the test thread reads.
 */
#include "base/async.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/log_capture.hpp"

namespace orvanta::async {
namespace {

using namespace std::chrono_literals;

// Far longer than any wait in these tests should take: reaching it means the test failed.
constexpr auto kPatience = 20s;

// Runs `task` on the runtime and gives its value; fails the test when it does not end in time.
template <typename T>
std::optional<T> run(Runtime& runtime, Task<T> task) {
  // Shared with the coroutine: after a timeout this function returns while the task may still be
  // running, and its late result must land in live storage.
  auto value = std::make_shared<std::optional<T>>();
  // Captures nothing on purpose. A coroutine frame keeps its parameters, but captures stay in the
  // closure, which may be gone when the coroutine resumes.
  auto body = [](Task<T> inner, std::shared_ptr<std::optional<T>> out) -> Task<void> {
    out->emplace(co_await std::move(inner));
  };
  // The strand keeps one task's handlers from running at the same time on several workers.
  auto ended =
      asio::co_spawn(asio::make_strand(runtime.executor()), body(std::move(task), value), asio::use_future);
  if (ended.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not end";
    return std::nullopt;
  }
  // Rethrows what the task threw, so the value below is read only after it was stored.
  ended.get();
  return std::move(*value);
}

// Waits until `condition` holds; fails the test when it does not in time.
bool eventually(const std::function<bool()>& condition) {
  // The condition is tried before the deadline, so one that already holds costs no sleep. A
  // timeout comes back as false; callers wrap the call in ASSERT_TRUE to stop there.
  const auto deadline = Clock::now() + kPatience;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Sets a flag when destroyed: shows that a task's locals were cleaned up.
struct DestroyProbe {
  // Shared, so the test can still read the flag once the coroutine frame with the probe is gone.
  // Must not be null.
  std::shared_ptr<std::atomic<bool>> destroyed;
  ~DestroyProbe() { destroyed->store(true); }
};

// Whichever side of `wait` against a short sleep ends first: 0 when the wait did.
Task<std::size_t> wait_or_short_sleep(Task<void> wait) {
  // The index follows the order of the operands: 0 for the wait, 1 for the sleep. Each answer of 1
  // therefore costs about 200 ms.
  auto winner = co_await (std::move(wait) || sleep_for(200ms));
  co_return winner.index();
}

TEST(WakeUp, SeveralFiringsLeaveOnePermit) {
  Runtime runtime(2);
  WakeUp wake(runtime.executor());
  wake.fire();
  wake.fire();
  wake.fire();
  EXPECT_EQ(run(runtime, wait_or_short_sleep(wake.wait())), 0u);  // takes the stored permit
  EXPECT_EQ(run(runtime, wait_or_short_sleep(wake.wait())), 1u);  // nothing left: it waits
}

TEST(WakeUp, EndsALongSleepInARace) {
  Runtime runtime(2);
  WakeUp wake(runtime.executor());
  std::atomic<bool> racing{false};
  auto race = [&]() -> Task<std::size_t> {
    racing.store(true);
    auto winner = co_await (sleep_for(1h) || wake.wait());
    co_return winner.index();
  };
  std::thread firer([&] {
    while (!racing.load()) std::this_thread::sleep_for(1ms);
    // Gives the race time to suspend after it set the flag. Firing too early would not change the
    // result, since the permit would be stored for the wait.
    std::this_thread::sleep_for(20ms);
    wake.fire();
  });
  EXPECT_EQ(run(runtime, race()), 1u);
  // Needed before the locals go: the thread uses them by reference, and destroying a joinable
  // std::thread ends the program.
  firer.join();
}

TEST(WakeUp, APermitHandedToALosingWaitIsKept) {
  Runtime runtime(2);
  WakeUp wake(runtime.executor());
  // The first side fires and ends at once, so it wins while the permit goes to the other side.
  auto fire_and_end = [&]() -> Task<void> {
    wake.fire();
    co_return;
  };
  auto race = [&]() -> Task<std::size_t> {
    auto winner = co_await (fire_and_end() || wake.wait());
    co_return winner.index();
  };
  // Either side may win, and both outcomes are checked. If index 0 wins, the permit must still be
  // there for one more wait; if index 1 wins, it was used up. Both paths end with a wait that
  // finds nothing, so no permit leaks into the next round. That last wait takes 200 ms, about 4 s
  // over 20 rounds.
  for (int round = 0; round < 20; ++round) {
    const auto winner = run(runtime, race());
    ASSERT_TRUE(winner.has_value());
    if (*winner == 0) {
      // The firing was not lost: the next wait takes it at once.
      ASSERT_EQ(run(runtime, wait_or_short_sleep(wake.wait())), 0u) << "round " << round;
    }
    ASSERT_EQ(run(runtime, wait_or_short_sleep(wake.wait())), 1u) << "round " << round;
  }
}

struct AbortCase {
  const char* name;
  // Gives the wait the aborted task is stuck in; `keep` holds what the wait needs.
  std::function<Task<void>(Runtime&, std::shared_ptr<void>& keep)> make_wait;
};

// The name becomes part of the test's name, so googletest needs it unique and made of letters,
// digits and underscores.
std::string abort_case_name(const ::testing::TestParamInfo<AbortCase>& param_info) {
  return param_info.param.name;
}

class AbortWhileWaiting : public ::testing::TestWithParam<AbortCase> {};

TEST_P(AbortWhileWaiting, EndsTheTaskAndRunsItsDestructors) {
  Runtime runtime(2);
  // Declared after the runtime, hence destroyed before it. In the BlockingJob case this lets the
  // stuck job go before the Runtime's destructor runs.
  std::shared_ptr<void> keep;
  auto wait = GetParam().make_wait(runtime, keep);
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> waiting{false};
  std::atomic<bool> went_on{false};
  auto body = [](Task<void> inner, std::shared_ptr<std::atomic<bool>> flag, std::atomic<bool>& started,
                 std::atomic<bool>& after) -> Task<void> {
    DestroyProbe probe{std::move(flag)};
    started.store(true);
    co_await std::move(inner);
    after.store(true);
  };
  // Set up before the spawn, so that nothing the task logs is missed.
  testing::LogCapture log;
  const TaskHandle handle = spawn(runtime.executor(), body(std::move(wait), destroyed, waiting, went_on));
  ASSERT_TRUE(eventually([&] { return waiting.load(); }));
  EXPECT_FALSE(handle.finished());
  handle.abort();
  ASSERT_TRUE(eventually([&] { return handle.finished(); }));
  // Read without a further wait: finished() may turn true only once the task's locals are
  // destroyed.
  EXPECT_TRUE(destroyed->load());
  EXPECT_FALSE(went_on.load());
  // An abort is not a failure and must not be logged as one.
  EXPECT_TRUE(log.events("task_failed").empty());
  handle.abort();  // idempotent, also once the task has ended
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AbortWhileWaiting,
    ::testing::Values(AbortCase{"Timer", [](Runtime&, std::shared_ptr<void>&) { return sleep_for(1h); }},
                      AbortCase{"WakeUp",
                                [](Runtime& runtime, std::shared_ptr<void>& keep) {
                                  auto wake = std::make_shared<WakeUp>(runtime.executor());
                                  // The returned wait uses the WakeUp after this lambda has
                                  // returned, so the test has to hold it.
                                  keep = wake;
                                  return wake->wait();
                                }},
                      AbortCase{"Lock",
                                [](Runtime& runtime, std::shared_ptr<void>& keep) -> Task<void> {
                                  auto lock = std::make_shared<AsyncLock>(runtime.executor());
                                  keep = lock;
                                  // Taken here and never given back while the test waits.
                                  auto held = std::make_shared<AsyncLock::Guard>(*run(runtime, lock->lock()));
                                  // Lock and guard are passed as parameters because this closure
                                  // is a temporary: captures would dangle by the time the
                                  // coroutine runs.
                                  return [](std::shared_ptr<AsyncLock> inner,
                                            std::shared_ptr<AsyncLock::Guard> guard) -> Task<void> {
                                    (void)guard;
                                    // The guard in this same frame holds the lock, so this wait
                                    // cannot get through.
                                    co_await inner->lock();
                                  }(lock, held);
                                }},
                      AbortCase{"Race",
                                [](Runtime& runtime, std::shared_ptr<void>& keep) -> Task<void> {
                                  auto wake = std::make_shared<WakeUp>(runtime.executor());
                                  keep = wake;
                                  return [](std::shared_ptr<WakeUp> inner) -> Task<void> {
                                    co_await (sleep_for(1h) || inner->wait());
                                  }(wake);
                                }},
                      AbortCase{"BlockingJob",
                                [](Runtime& runtime, std::shared_ptr<void>& keep) -> Task<void> {
                                  // Lets the job end once the test is over.
                                  struct Release {
                                    std::promise<void> promise;
                                    ~Release() { promise.set_value(); }
                                  };
                                  auto release = std::make_shared<Release>();
                                  keep = release;
                                  auto released = release->promise.get_future().share();
                                  return [](Executor blocking, std::shared_future<void> until) -> Task<void> {
                                    // The job has its own copy of the shared future, as it
                                    // outlives the aborted task: it keeps blocking its pool thread
                                    // until `keep` is released.
                                    auto job = [until] {
                                      until.wait();
                                      return 1;
                                    };
                                    (void)co_await run_blocking(blocking, std::move(job));
                                  }(runtime.blocking_executor(), released);
                                }}),
    abort_case_name);

TEST(Spawn, ATaskAbortedBeforeItRunsNeverStartsItsBody) {
  // One worker on purpose: a second, free one could start the body before abort() is called.
  Runtime runtime(1);
  std::promise<void> release;
  // Keeps the only worker busy, so that the spawned task cannot start yet.
  asio::post(runtime.executor(), [until = release.get_future()]() mutable { until.wait(); });
  std::atomic<bool> started{false};
  auto body = [](std::atomic<bool>& flag) -> Task<void> {
    flag.store(true);
    co_await sleep_for(1h);
  };
  const TaskHandle handle = spawn(runtime.executor(), body(started));
  handle.abort();
  // Only after the abort, so the worker first reaches the task when it is already aborted.
  release.set_value();
  ASSERT_TRUE(eventually([&] { return handle.finished(); }));
  EXPECT_FALSE(started.load());
}

TEST(Spawn, AnExceptionEndsTheTaskWithAWarning) {
  Runtime runtime(2);
  testing::LogCapture log;
  auto body = []() -> Task<void> {
    // Makes the exception leave a resumed coroutine rather than its first run.
    co_await sleep_for(1ms);
    throw std::runtime_error("the disk is gone");
  };
  const TaskHandle handle = spawn(runtime.executor(), body());
  ASSERT_TRUE(eventually([&] { return handle.finished(); }));
  const auto events = log.events("task_failed");
  ASSERT_EQ(events.size(), 1u);
  // Level, target, event name and first field are matched in one piece, so their order counts. The
  // message is looked for separately, whatever surrounds it in the value.
  EXPECT_NE(events[0].find(" WARN agent_core::agent: task_failed error="), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("the disk is gone"), std::string::npos) << events[0];
}

TEST(Spawn, StoppingTheRuntimeRunsTheDestructorsOfWaitingTasks) {
  // Declared outside the block, since the flag is set while the Runtime is being destroyed at the
  // block's end.
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> waiting{false};
  {
    Runtime runtime(2);
    auto body = [](std::shared_ptr<std::atomic<bool>> flag, std::atomic<bool>& started) -> Task<void> {
      DestroyProbe probe{std::move(flag)};
      started.store(true);
      co_await sleep_for(1h);
    };
    (void)spawn(runtime.executor(), body(destroyed, waiting));
    // Without this the runtime could stop before the body ran, and there would be no probe to
    // destroy.
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
  }
  EXPECT_TRUE(destroyed->load());
}

TEST(AsyncLock, IsHeldByOneTaskAtATimeAcrossWaits) {
  Runtime runtime(4);
  AsyncLock lock(runtime.executor());
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::atomic<int> ended{0};
  // The coroutines reach the counters through this closure, so it has to live until all eight have
  // ended; the wait below sees to that.
  auto body = [&]() -> Task<void> {
    for (int round = 0; round < 5; ++round) {
      auto guard = co_await lock.lock();
      const int now = ++inside;
      int seen = most_inside.load();
      // Raises the maximum without losing a higher one. With now = 2 and seen = 1 it stores 2; if
      // another task stored 3 meanwhile, the failed exchange loads 3 into seen and the loop ends.
      while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
      }
      // Suspends while holding the lock, giving other tasks the chance to enter if it did not hold
      // across waits.
      co_await sleep_for(1ms);
      // Must come before the guard goes at the end of the round, or the next holder could count 2.
      --inside;
    }
    ++ended;
  };
  constexpr int kTasks = 8;
  for (int task = 0; task < kTasks; ++task) (void)spawn(runtime.executor(), body());
  ASSERT_TRUE(eventually([&] { return ended.load() == kTasks; }));
  EXPECT_EQ(most_inside.load(), 1);
}

TEST(AsyncLock, AnAbortedHolderGivesTheLockBack) {
  Runtime runtime(2);
  AsyncLock lock(runtime.executor());
  std::atomic<bool> holding{false};
  auto holder = [&]() -> Task<void> {
    auto guard = co_await lock.lock();
    holding.store(true);
    co_await sleep_for(1h);
  };
  const TaskHandle handle = spawn(runtime.executor(), holder());
  ASSERT_TRUE(eventually([&] { return holding.load(); }));
  auto taken_next = [&]() -> Task<std::size_t> {
    auto winner = co_await (lock.lock() || sleep_for(200ms));
    co_return winner.index();
  };
  // This attempt loses its race and is dropped while queued. The lock must not later be handed to
  // it, or the last take would hang.
  EXPECT_EQ(run(runtime, taken_next()), 1u);  // still held
  handle.abort();
  ASSERT_TRUE(eventually([&] { return handle.finished(); }));
  auto take = [&]() -> Task<bool> {
    auto guard = co_await lock.lock();
    co_return true;
  };
  // No short sleep competes here: a lock that was not given back shows as an empty optional after
  // kPatience.
  EXPECT_EQ(run(runtime, take()), true);
}

TEST(RunBlocking, GivesTheJobsValueFromTheBlockingPool) {
  Runtime runtime(2, 2);
  // The test thread's id; that thread is blocked in run while the job works.
  const auto caller = std::this_thread::get_id();
  auto job = [caller] { return std::string(std::this_thread::get_id() == caller ? "caller" : "pool"); };
  const auto outcome = run(runtime, run_blocking(runtime.blocking_executor(), job));
  // Two layers: the optional tells whether the task ended in time, the Result inside whether the
  // job threw.
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(outcome->ok());
  EXPECT_EQ(outcome->value(), "pool");
}

TEST(RunBlocking, GivesTheTextOfAnExceptionAsTheError) {
  Runtime runtime(2, 2);
  // The return type is spelled out because a body that only throws would be deduced as void.
  auto job = []() -> int { throw std::runtime_error("no such file"); };
  const auto outcome = run(runtime, run_blocking(runtime.blocking_executor(), job));
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->error(), "no such file");
}

}  // namespace
}  // namespace orvanta::async
