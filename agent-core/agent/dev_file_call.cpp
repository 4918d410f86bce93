#include "agent/dev_file_call.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent/agent.hpp"
#include "agent/call_gates.hpp"
#include "base/log.hpp"
#include "dev/call_args.hpp"
#include "dev/dev_file.hpp"

namespace orvanta::agent {
namespace {

using json::Json;

// Raises the stop flag when the call's task ends in any way: once the call is given up, the
// tool still running on the blocking pool stops at its next step.
class StopOnExit {
 public:
  explicit StopOnExit(std::shared_ptr<dev::StopFlag> stop) : stop_(std::move(stop)) {}
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;
  ~StopOnExit() { stop_->store(true); }

 private:
  std::shared_ptr<dev::StopFlag> stop_;
};

}  // namespace

async::Task<Result<Json>> dev_file_call(Agent& agent, Json args) {
  if (std::optional<std::string> refused = require_dev_access(agent, kDevAccessOffSentence)) {
    co_return fail(std::move(*refused));
  }
  log::info(log::kAgent, "dev_file", {log::text("tool", json::string_member(args, "tool").value_or(""))});
  auto stop = std::make_shared<dev::StopFlag>(false);
  const StopOnExit stop_on_exit(stop);
  // Named before the co_await: g++ 12 miscompiles a lambda with captures inside a co_await.
  auto job = [home = agent.config.home_dir, args = std::move(args), stop] {
    return dev::run_dev_file(home, args, *stop);
  };
  Result<Result<Json>> outcome = co_await async::run_blocking(agent.blocking, std::move(job));
  if (!outcome) co_return fail("The file tool stopped: " + outcome.error());
  co_return std::move(*outcome);
}

}  // namespace orvanta::agent
