#include "programs/program_runner.hpp"

#include <algorithm>
#include <utility>

#include "base/text_cuts.hpp"

namespace orvanta::programs {
namespace {

namespace asio = async::asio;
using async::operator||;

// Longer time-outs count as no limit; this keeps the deadline representable on the clock.
constexpr std::chrono::milliseconds kLongestTimeout = std::chrono::hours(24 * 365 * 100);

}  // namespace

async::Task<RunOutcome> run_program(RunSpec spec) {
  const async::Executor executor = co_await asio::this_coro::executor;
  const platform::ChildSpec child_spec{std::move(spec.program), std::move(spec.args),
                                       std::move(spec.working_folder)};
  Result<platform::ChildProcess> child = platform::ChildProcess::start(executor, child_spec);
  if (!child) co_return RunFailure{child.error()};

  asio::steady_timer deadline(executor);
  deadline.expires_after(std::min(spec.timeout, kLongestTimeout));
  auto first = co_await (platform::wait_with_output(*child, kOutputKeepBytes) ||
                         deadline.async_wait(asio::use_awaitable));
  // A time-out leaves the child to its destructor, which kills it on the way out.
  if (first.index() == 1) co_return RunTimedOut{};
  Result<ProgramOutput>& finished = std::get<0>(first);
  if (!finished) co_return RunFailure{std::move(finished).error()};
  co_return std::move(finished).value();
}

std::string cut_output(std::string_view bytes) { return text::cut_output(bytes, kOutputCharLimit); }

json::Json run_result_json(const ProgramOutput& output) {
  json::Json result = json::Json::object();
  result["exit_code"] = output.exit_code;
  result["stdout"] = cut_output(output.standard_output);
  result["stderr"] = cut_output(output.standard_error);
  return result;
}

}  // namespace orvanta::programs
