// The template parts of base/async.hpp. Included by it; not to be included on its own.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace orvanta::async {

template <typename F>
Task<Result<std::invoke_result_t<F>>> run_blocking(Executor blocking, F job) {
  using Value = std::invoke_result_t<F>;
  static_assert(!std::is_void_v<Value>, "a blocking job must give a value");

  // Shared with the job, which may outlive an abandoned wait. The outcome is written before the
  // channel is signalled, so the waiter reads it only after the job is done with it.
  struct Handover {
    explicit Handover(Executor executor) : ready(std::move(executor), 1) {}
    std::optional<Result<Value>> outcome;
    asio::experimental::concurrent_channel<void(boost::system::error_code)> ready;
  };
  auto handover = std::make_shared<Handover>(co_await asio::this_coro::executor);

  asio::post(blocking, [handover, job = std::move(job)]() mutable {
    try {
      handover->outcome.emplace(job());
    } catch (const std::exception& failure) {
      handover->outcome.emplace(fail(std::string(failure.what())));
    } catch (...) {
      handover->outcome.emplace(fail("The job failed."));
    }
    (void)handover->ready.try_send(boost::system::error_code{});
  });

  co_await handover->ready.async_receive(asio::use_awaitable);
  co_return std::move(*handover->outcome);
}

}  // namespace orvanta::async
