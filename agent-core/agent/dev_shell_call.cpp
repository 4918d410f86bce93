#include "agent/dev_shell_call.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "agent/agent.hpp"
#include "agent/call_gates.hpp"
#include "agent/jobs.hpp"
#include "base/log.hpp"
#include "dev/dev_shell.hpp"
#include "platform/child_process.hpp"
#include "programs/program_resolution.hpp"

namespace orvanta::agent {

using platform::ChildOutput;
using platform::ChildProcess;
using programs::explain_missing_program;
using programs::resolve_program;

namespace {

namespace asio = async::asio;
using async::operator||;
using json::Json;

// The command runs as a whole tree: whatever ends the call (its end, its time-out, a failed wait)
// ends every process the command started before the answer, and an aborted call drops the
// command, which ends them too.
async::Task<Result<Json>> run_in_foreground(ChildProcess child, std::chrono::seconds timeout) {
  asio::steady_timer deadline(co_await asio::this_coro::executor);
  deadline.expires_after(timeout);
  auto first = co_await (platform::wait_with_output(child, dev::kShellOutputKeepBytes) ||
                         deadline.async_wait(asio::use_awaitable));
  if (child.kill()) {
    auto ignored = co_await child.wait_for_tree();
    (void)ignored;
  }
  if (first.index() == 1) {
    co_return fail("The command did not finish within " + std::to_string(timeout.count()) +
                   " seconds and was stopped. Run a longer one in the background (\"background\": true).");
  }
  Result<ChildOutput>& ended = std::get<0>(first);
  if (!ended) co_return fail("The command could not be waited for: " + ended.error());
  co_return dev::shell_result_json(ended->exit_code, ended->standard_output, ended->standard_error);
}

}  // namespace

async::Task<Result<Json>> dev_shell_call(Agent& agent, Json args) {
  // Read before the gates: a job started after developer access went off is stopped at once.
  const std::uint64_t generation = agent.jobs->generation();
  if (std::optional<std::string> refused = require_dev_access(agent, kDevAccessOffSentence)) {
    co_return fail(std::move(*refused));
  }
  co_return co_await run_dev_shell(agent, args, generation);
}

async::Task<Result<Json>> run_dev_shell(Agent& agent, const Json& args, std::uint64_t generation) {
  CO_ASSIGN_OR_RETURN(dev::DevShellArgs parsed, dev::parse_dev_shell_args(args, agent.config.home_dir));
  CO_ASSIGN_OR_RETURN(const dev::ShellChoice shell, dev::choose_shell(parsed.shell));
  const std::optional<std::string> program = resolve_program(shell.program, agent.config.search_path);
  if (!program) co_return fail(explain_missing_program(shell.program, agent.config.search_path));
  log::info(log::kAgent, "dev_shell",
            {log::text("shell", shell.program), log::flag("background", parsed.background)});

  // The job limit is checked before the command starts: a refused command never runs.
  std::optional<JobSlot> slot;
  if (parsed.background) {
    CO_ASSIGN_OR_RETURN(slot, reserve_job_slot(*agent.jobs));
  }
  // A whole tree, so that nothing the command starts outlives the command's end.
  platform::ChildSpec command = dev::build_shell_command(*program, shell, parsed);
  command.whole_tree = true;
  command.reaper_program = agent.config.reaper_program;
  Result<ChildProcess> child = ChildProcess::start(agent.executor, command);
  if (!child) co_return fail(std::string(shell.program) + " could not be started: " + child.error());

  if (slot) {
    const std::string id =
        start_job(std::move(*slot), std::move(parsed.command), std::move(*child), generation);
    Json started = Json::object();
    started["job"] = id;
    started["status"] = "running";
    started["note"] = "Started in the background: read its output with dev_job.";
    co_return started;
  }
  co_return co_await run_in_foreground(std::move(*child), parsed.timeout);
}

}  // namespace orvanta::agent
