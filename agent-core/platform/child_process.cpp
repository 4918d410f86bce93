// Reading a child's outputs while waiting for it: the same on every system, over the pipes and
// the wait of the backend.
#include "platform/child_process.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/child_spec_checks.hpp"

namespace orvanta::platform {
namespace {

namespace asio = async::asio;
using asio::experimental::awaitable_operators::operator&&;
using asio::experimental::awaitable_operators::operator||;

constexpr std::size_t kReadChunk = 64 * 1024;

// Reads one pipe to its end; the empty text, or the error that ended the reading.
async::Task<std::string> drain(OutputPipe& pipe, std::string& kept, std::size_t keep_limit) {
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    Result<std::size_t> got = co_await pipe.read_some(buffer);
    if (!got) co_return std::move(got).error();
    if (*got == 0) co_return std::string();
    if (kept.size() < keep_limit) kept.append(buffer.data(), std::min(*got, keep_limit - kept.size()));
  }
}

async::Task<std::string> wait_for_exit(ChildProcess& child, std::int32_t& exit_code) {
  Result<std::int32_t> status = co_await child.wait();
  if (!status) co_return std::move(status).error();
  exit_code = *status;
  co_return std::string();
}

// Both pipes read to their end: the error of each, empty when it ended well.
async::Task<std::tuple<std::string, std::string>> drain_both(ChildProcess& child, ChildOutput& output,
                                                             std::size_t keep_limit) {
  co_return co_await (drain(child.standard_output(), output.standard_output, keep_limit) &&
                      drain(child.standard_error(), output.standard_error, keep_limit));
}

// The child's end, then `grace` more: the error of the wait, empty when it ended well.
async::Task<std::string> exit_then_grace(ChildProcess& child, std::int32_t& exit_code,
                                         std::chrono::milliseconds grace) {
  std::string error = co_await wait_for_exit(child, exit_code);
  if (!error.empty()) co_return error;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(grace);
  co_await timer.async_wait(asio::use_awaitable);
  co_return std::string();
}

}  // namespace

Status<> check_no_nul(const ChildSpec& spec) {
  constexpr char kNul = '\0';
  if (spec.program.find(kNul) != std::string::npos) {
    return fail("the program path holds a NUL character, which cannot be passed to a program");
  }
  for (const std::string& arg : spec.args) {
    if (arg.find(kNul) != std::string::npos) {
      return fail("an argument holds a NUL character, which cannot be passed to a program");
    }
  }
  if (spec.working_folder && spec.working_folder->find(kNul) != std::string::npos) {
    return fail("the working folder holds a NUL character, which cannot be passed to a program");
  }
  return done;
}

async::Task<Result<ChildOutput>> wait_with_output(ChildProcess& child, std::size_t keep_limit,
                                                  std::optional<std::chrono::milliseconds> exit_grace) {
  ChildOutput output;
  if (exit_grace) {
    auto first = co_await (drain_both(child, output, keep_limit) ||
                           exit_then_grace(child, output.exit_code, *exit_grace));
    if (first.index() == 1) {
      // The child has ended and its pipes stayed open through the grace: someone else holds them.
      std::string& exit_error = std::get<1>(first);
      if (!exit_error.empty()) co_return fail(std::move(exit_error));
      co_return output;
    }
    auto& [stdout_error, stderr_error] = std::get<0>(first);
    std::string exit_error = co_await wait_for_exit(child, output.exit_code);
    for (std::string* error : {&exit_error, &stdout_error, &stderr_error}) {
      if (!error->empty()) co_return fail(std::move(*error));
    }
    co_return output;
  }
  auto [stdout_error, stderr_error, exit_error] =
      co_await (drain(child.standard_output(), output.standard_output, keep_limit) &&
                drain(child.standard_error(), output.standard_error, keep_limit) &&
                wait_for_exit(child, output.exit_code));
  for (std::string* error : {&exit_error, &stdout_error, &stderr_error}) {
    if (!error->empty()) co_return fail(std::move(*error));
  }
  co_return output;
}

}  // namespace orvanta::platform
