// The agent's asynchronous runtime on Boost.Asio with C++20 coroutines: a multi-threaded pool of
// workers (one per processor), a blocking pool, abortable tasks, a one-permit wake-up, an
// asynchronous lock, timers and races.
//
// Cancellation: every task is spawned on its own strand with a cancellation slot. Aborting it
// emits terminal cancellation on that strand: the operation it awaits ends at once, and every
// later co_await of an asynchronous operation throws, so the task stops at its next wait and its
// destructors run (a child process is killed, a request is dropped). Work that waits for outside
// events (HTTP answers, child processes) must therefore always wait through a cancellable
// operation (a timer, a channel, a descriptor), never by blocking a worker.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "base/result.hpp"

namespace orvanta::async {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;
template <typename T = void>
using Task = asio::awaitable<T>;
using Clock = std::chrono::steady_clock;
using asio::experimental::awaitable_operators::operator||;

class Runtime {
 public:
  // `workers` 0: one per processor. The blocking pool has its own threads.
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 8);
  ~Runtime();  // stops both pools and joins their threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Executor executor();           // where tasks run
  Executor blocking_executor();  // where blocking jobs run
  void stop();

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

// A handle on a spawned task. Dropping it does not stop the task; abort() does.
class TaskHandle {
 public:
  TaskHandle() = default;
  // Asks the task to stop at its next wait; thread-safe, idempotent, never waits.
  void abort() const;
  // True once the task's body has ended (normally, by abort, or by an exception).
  bool finished() const;

  struct Control;  // shared between the handle and the task

 private:
  friend TaskHandle spawn(Executor executor, Task<void> task);
  std::shared_ptr<Control> control_;
};

// Starts `task` on a new strand of `executor`. An exception that escapes the task ends it and is
// swallowed (never terminates the process).
TaskHandle spawn(Executor executor, Task<void> task);

// The executor of the running coroutine.
inline Task<Executor> current_executor() { co_return co_await asio::this_coro::executor; }

// Waits for `duration` (cancellable).
Task<void> sleep_for(Clock::duration duration);
Task<void> sleep_until(Clock::time_point deadline);

namespace detail {

// One permit that asynchronous waiters take in turn, first come first served: the ground of
// WakeUp and AsyncLock. Giving it hands it to the longest waiter, or stores it when nobody
// waits (a stored permit stays one, however often it is given). A waiter that is abandoned after
// the permit reached it gives it back, so the permit is never lost.
class OnePermit {
 public:
  OnePermit(Executor executor, bool available);
  void give();  // thread-safe, never waits
  Task<void> take();

 private:
  struct Waiter;
  struct Claim;

  Executor executor_;
  std::mutex mutex_;  // guards the two members below; never held across a wait
  bool available_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace detail

// A one-permit notification: fire() stores one permit (several firings while nobody waits leave
// one); wait() returns at once by taking a stored permit, else when the next fire() comes.
class WakeUp {
 public:
  explicit WakeUp(Executor executor);
  void fire();  // thread-safe
  Task<void> wait();

 private:
  detail::OnePermit permit_;
};

// An asynchronous lock with one permit, which may be held across waits.
class AsyncLock {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release();

   private:
    AsyncLock* lock_ = nullptr;
  };

  explicit AsyncLock(Executor executor);
  Task<Guard> lock();

 private:
  friend class Guard;
  detail::OnePermit permit_;
};

// Runs `job` on the blocking pool and waits for its value (the wait is cancellable; an abandoned
// job still runs to its end). A job that throws gives the exception's text as the error.
// Name the job before the co_await: g++ 12 miscompiles a lambda with captures written inside a
// co_await expression (its captures are destroyed twice).
template <typename F>
Task<Result<std::invoke_result_t<F>>> run_blocking(Executor blocking, F job);

}  // namespace orvanta::async

#include "base/async_inl.hpp"
