// What the tests that start the stand-in program (test_child.cpp) share: its path, a way to run a
// coroutine to its end on a local io_context, and waits for the process ids it writes.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio.hpp>

#include "programs/tests/helper/process_checks.hpp"

namespace orvanta::testing {

inline const std::string kTestChild = ORVANTA_TEST_CHILD;

// Runs `task` on `io` until it ends and gives its value; an exception of the task is rethrown.
template <typename T>
T run_task(boost::asio::io_context& io, boost::asio::awaitable<T> task,
           boost::asio::cancellation_slot slot = {}) {
  std::optional<T> value;
  std::exception_ptr error;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { value.emplace(co_await std::move(task)); },
      boost::asio::bind_cancellation_slot(slot, [&](std::exception_ptr e) { error = e; }));
  io.restart();
  io.run();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

// The process id that the stand-in's sleep mode wrote to `path`, once it is there.
inline std::optional<int> read_pid_file(const std::string& path) {
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  if (!std::filesystem::exists(file)) return std::nullopt;
  int pid = 0;
  std::ifstream(file) >> pid;
  return pid > 0 ? std::optional<int>(pid) : std::nullopt;
}

inline int wait_for_pid_file(const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (std::optional<int> pid = read_pid_file(path)) return *pid;
    std::this_thread::sleep_for(kPollStep);
  }
  return -1;
}

// Inside a coroutine on the io_context: the same wait, without blocking the context.
inline boost::asio::awaitable<int> await_pid_file(std::string path) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (std::optional<int> pid = read_pid_file(path)) co_return *pid;
    timer.expires_after(kPollStep);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  co_return -1;
}

}  // namespace orvanta::testing
