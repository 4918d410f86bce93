#include "base/async.hpp"

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "base/log.hpp"

namespace orvanta::async {
namespace {

unsigned worker_count(unsigned asked) {
  if (asked != 0) return asked;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors != 0 ? processors : 1;
}

bool is_cancellation(const boost::system::error_code& code) {
  return code == asio::error::operation_aborted || code == asio::experimental::error::channel_cancelled;
}

// Writes the warning for an exception that ended a task, unless it only reports the task's own
// cancellation.
void report_task_end(const std::exception_ptr& error) {
  std::string shown_error;
  try {
    std::rethrow_exception(error);
  } catch (const asio::multiple_exceptions& failures) {
    // Both sides of a race failed (both are cancelled when the racing task is aborted).
    report_task_end(failures.first_exception());
    return;
  } catch (const boost::system::system_error& failure) {
    if (is_cancellation(failure.code())) return;
    shown_error = failure.what();
  } catch (const std::exception& failure) {
    shown_error = failure.what();
  } catch (...) {
    shown_error = "An unknown exception.";
  }
  log::warn(log::kAgent, "task_failed", {log::shown("error", shown_error)});
}

// Throws the error of an abandoned wait, as every cancelled asynchronous operation does.
[[noreturn]] void throw_cancelled() { throw boost::system::system_error(asio::error::operation_aborted); }

}  // namespace

struct TaskHandle::Control {
  explicit Control(Executor executor) : strand(asio::make_strand(std::move(executor))) {}

  asio::strand<Executor> strand;
  asio::cancellation_signal signal;  // used on the strand only
  std::atomic<bool> aborted{false};
  std::atomic<bool> finished{false};
};

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(worker_count(workers)), blocking_(worker_count(blocking_threads)) {}

Runtime::~Runtime() {
  stop();
  workers_.join();
  blocking_.join();
}

Executor Runtime::executor() { return workers_.get_executor(); }

Executor Runtime::blocking_executor() { return blocking_.get_executor(); }

void Runtime::stop() {
  workers_.stop();
  blocking_.stop();
}

void TaskHandle::abort() const {
  if (!control_) return;
  control_->aborted.store(true);
  // The signal is not thread-safe: emit it on the task's strand, where the task itself runs.
  asio::post(control_->strand, [control = control_] {
    if (!control->finished.load()) control->signal.emit(asio::cancellation_type::terminal);
  });
}

bool TaskHandle::finished() const { return control_ && control_->finished.load(); }

namespace {

// Runs the task's body unless the task was aborted before it first ran.
Task<void> guarded(std::shared_ptr<TaskHandle::Control> control, Task<void> task) {
  if (control->aborted.load()) co_return;
  co_await std::move(task);
}

}  // namespace

TaskHandle spawn(Executor executor, Task<void> task) {
  auto control = std::make_shared<TaskHandle::Control>(std::move(executor));
  TaskHandle handle;
  handle.control_ = control;
  asio::co_spawn(
      control->strand, guarded(control, std::move(task)),
      asio::bind_cancellation_slot(control->signal.slot(), [control](const std::exception_ptr& error) {
        if (error) report_task_end(error);
        control->finished.store(true);
      }));
  return handle;
}

Task<void> sleep_for(Clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<void> sleep_until(Clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

namespace detail {

struct OnePermit::Waiter {
  explicit Waiter(const Executor& executor) : signal(executor, 1) {}
  bool granted = false;  // under the owner's mutex: the permit was handed to this waiter
  // Sent once, after `granted` is set. One channel per wait: a cancelled receive leaves a
  // channel unusable for later sends, so none is ever reused.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> signal;
};

// A take() under way. Unless kept, its end gives back a permit that reached it, or takes the
// waiter out of the line when none did.
struct OnePermit::Claim {
  OnePermit* owner;
  std::shared_ptr<Waiter> waiter;  // none when the permit was free at once
  bool kept = false;

  Claim(OnePermit* permit_owner, std::shared_ptr<Waiter> line_place)
      : owner(permit_owner), waiter(std::move(line_place)) {}
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() {
    if (kept) return;
    bool holds_permit = true;
    if (waiter) {
      std::lock_guard lock(owner->mutex_);
      holds_permit = waiter->granted;
      if (!holds_permit) std::erase(owner->waiters_, waiter);
    }
    if (holds_permit) owner->give();
  }
};

OnePermit::OnePermit(Executor executor, bool available)
    : executor_(std::move(executor)), available_(available) {}

void OnePermit::give() {
  std::shared_ptr<Waiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      available_ = true;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
    next->granted = true;
  }
  // Outside the lock: the send may resume the waiter right here.
  (void)next->signal.try_send(boost::system::error_code{});
}

Task<void> OnePermit::take() {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(mutex_);
    if (available_) {
      available_ = false;
    } else {
      waiter = std::make_shared<Waiter>(executor_);
      waiters_.push_back(waiter);
    }
  }
  Claim claim(this, waiter);
  if (waiter) {
    co_await waiter->signal.async_receive(asio::use_awaitable);
  } else {
    // Suspend once even when the permit was free, so that a race sees this side end only after
    // the check below, never while its result could still be dropped.
    co_await asio::post(asio::use_awaitable);
  }
  // The permit may have reached this wait just as it was abandoned (it lost a race, or its task
  // was aborted): nobody sees this wait end, so the claim gives the permit back.
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) throw_cancelled();
  claim.kept = true;
}

}  // namespace detail

WakeUp::WakeUp(Executor executor) : permit_(std::move(executor), false) {}

void WakeUp::fire() { permit_.give(); }

Task<void> WakeUp::wait() { return permit_.take(); }

void AsyncLock::Guard::release() {
  if (lock_ == nullptr) return;
  std::exchange(lock_, nullptr)->permit_.give();
}

AsyncLock::AsyncLock(Executor executor) : permit_(std::move(executor), true) {}

Task<AsyncLock::Guard> AsyncLock::lock() {
  co_await permit_.take();
  co_return Guard(this);
}

}  // namespace orvanta::async
