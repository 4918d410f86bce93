#include "android/adb_runner.hpp"

#include <algorithm>
#include <utility>

#include "base/text.hpp"
#include "platform/child_process.hpp"

namespace orvanta::android {
namespace {

namespace asio = async::asio;
using async::operator||;

// Longer time-outs count as no limit; this keeps the deadline representable on the clock.
constexpr std::chrono::milliseconds kLongestTimeout = std::chrono::hours(24 * 365 * 100);

std::string could_not_run(std::string_view error) { return "adb could not be run: " + std::string(error); }

}  // namespace

async::Task<AdbResult> AdbRunner::operator()(std::vector<std::string> args, std::chrono::milliseconds timeout,
                                             int standard_input) const {
  std::string program = program_;
  co_return co_await run_adb(std::move(program), std::move(args), timeout, standard_input);
}

async::Task<AdbResult> run_adb(std::string program, std::vector<std::string> args,
                               std::chrono::milliseconds timeout, int standard_input) {
  const async::Executor executor = co_await asio::this_coro::executor;
  asio::steady_timer deadline(executor);
  deadline.expires_after(std::min(timeout, kLongestTimeout));

  const platform::ChildSpec spec{std::move(program), std::move(args), std::nullopt, standard_input};
  Result<platform::ChildProcess> child = platform::ChildProcess::start(executor, spec);
  if (!child) co_return fail(could_not_run(child.error()));
  auto first = co_await (platform::wait_with_output(*child, kAdbKeepBytes, kAdbExitGrace) ||
                         deadline.async_wait(asio::use_awaitable));
  // A time-out leaves adb to the child's destructor, which kills it on the way out.
  if (first.index() == 1) co_return fail("adb took too long and was stopped.");
  Result<platform::ChildOutput>& finished = std::get<0>(first);
  if (!finished) co_return fail(could_not_run(finished.error()));
  AdbOutput output;
  output.stdout_bytes = std::move(finished->standard_output);
  output.stderr_text = std::string(text::trim(text::decode_utf8_lossy(finished->standard_error)));
  output.success = finished->exit_code == 0;
  co_return output;
}

std::vector<std::string> adb_device_args(std::string_view serial, std::vector<std::string> args) {
  std::vector<std::string> all{"-s", std::string(serial)};
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  return all;
}

async::Task<AdbResult> adb_shell(const AdbRunner& runner, std::string serial, std::string command,
                                 std::int64_t timeout_secs) {
  std::vector<std::string> args{"-s", std::move(serial), "shell", std::move(command)};
  co_return co_await runner(std::move(args), std::chrono::seconds(timeout_secs));
}

}  // namespace orvanta::android
