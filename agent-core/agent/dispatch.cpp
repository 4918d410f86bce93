#include "agent/dispatch.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "agent/agent.hpp"
#include "agent/android_call.hpp"
#include "agent/call_args.hpp"
#include "agent/dev_file_call.hpp"
#include "agent/dev_job_call.hpp"
#include "agent/dev_shell_call.hpp"
#include "agent/folder_call.hpp"
#include "agent/screen_call.hpp"
#include "agent/skill_run.hpp"
#include "agent/state_lookups.hpp"
#include "approvals/state_changes.hpp"
#include "base/host_texts.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/host_fs.hpp"
#include "programs/any_program_guard.hpp"
#include "programs/program_resolution.hpp"
#include "programs/program_runner.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using programs::explain_missing_program;
using programs::fill_blanks;
using programs::guard_any_program;
using programs::ProgramOutput;
using programs::ProgramTool;
using programs::resolve_program;
using programs::run_program;
using programs::run_result_json;
using programs::RunFailure;
using programs::RunOutcome;
using programs::RunSpec;
using state::Approved;
using state::share_state;
using state::State;

namespace {

using json::Json;

// A member as it is, or null when it is missing (or `args` is no object).
Json member_or_null(const Json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  const auto member = args.find(name);
  return member == args.end() ? Json(nullptr) : *member;
}

Failure<std::string> refuse(std::string_view sentence) { return fail(std::string(sentence)); }

std::int64_t whole_seconds(std::chrono::milliseconds duration) {
  return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// The call's answer for a program run: its result, or the start or time-out sentence naming
// `start_name` and `timeout_name`.
CallOutcome run_outcome(RunOutcome outcome, std::string_view start_name, std::string_view timeout_name,
                        std::chrono::milliseconds timeout) {
  if (auto* output = std::get_if<ProgramOutput>(&outcome)) return run_result_json(*output);
  if (auto* failure = std::get_if<RunFailure>(&outcome)) {
    return fail("'" + std::string(start_name) + "' could not be started: " + failure->error);
  }
  return fail("'" + std::string(timeout_name) + "' did not finish within " +
              std::to_string(whole_seconds(timeout)) + " seconds and was stopped.");
}

async::Task<CallOutcome> local_run(Agent& agent, const Json& args) {
  const std::string name = json::text_member(args, "name");
  const Json values = member_or_null(args, "values");
  const std::shared_ptr<const State> current = share_state(agent.store);
  const State& state = *current;
  if (state.paused) co_return refuse(kPausedSentence);
  const std::optional<ProgramTool> tool = find_program_tool(state, name);
  if (!tool) co_return fail("This agent has no program '" + name + "'.");
  const std::optional<Approved> approval = find_program_approval(state, name);
  if (!approval) {
    co_return fail("'" + name +
                   "' is waiting for approval on the PC. The person can allow it in Orvanta Agent, on "
                   "that PC.");
  }
  Result<std::vector<std::string>> filled = fill_blanks(approval->args, values);
  if (!filled) co_return fail(std::move(filled).error());
  if (!platform::is_regular_file(approval->path)) {
    co_return fail("The program '" + tool->command + "' is no longer on the PC (it was " + approval->path +
                   "). The person can allow it again in Orvanta Agent once it is back, or change the "
                   "tool in Orvanta.");
  }
  log::info(log::kAgent, "program_started", {log::shown("program", name)});
  // A named spec, moved in: g++ 12 mishandles a braced temporary handed by value to a coroutine.
  RunSpec spec{agent.config.program_timeout, approval->path, std::move(*filled), agent.config.home_dir};
  RunOutcome outcome = co_await run_program(std::move(spec));
  co_return run_outcome(std::move(outcome), tool->command, tool->command, agent.config.program_timeout);
}

async::Task<CallOutcome> program_run(Agent& agent, const Json& args) {
  const std::shared_ptr<const State> current = share_state(agent.store);
  const State& state = *current;
  if (state.paused) co_return refuse(kPausedSentence);
  if (!state.any_program) co_return refuse(kAnyProgramOffSentence);
  const std::string program(text::trim(json::text_member(args, "program")));
  if (program.empty() || text::char_count(program) > kMaxProgramText) {
    co_return fail("Name the program to run.");
  }
  Result<std::vector<std::string>> arguments = call_arg_texts(member_or_null(args, "args"));
  if (!arguments) co_return fail(std::move(arguments).error());
  const std::optional<std::string> file = resolve_program(program, agent.config.search_path);
  if (!file) co_return fail(explain_missing_program(program, agent.config.search_path));
  if (std::optional<std::string> refusal = guard_any_program(*file, *arguments)) {
    log::info(log::kAgent, "any_program_refused", {log::shown("program", *file)});
    co_return fail(std::move(*refusal));
  }
  log::info(log::kAgent, "any_program_started", {log::shown("program", *file)});
  RunSpec spec{agent.config.program_timeout, *file, std::move(*arguments), agent.config.home_dir};
  RunOutcome outcome = co_await run_program(std::move(spec));
  co_return run_outcome(std::move(outcome), program, program, agent.config.program_timeout);
}

async::Task<CallOutcome> ping(Agent&, Json) { co_return Json{{"pong", true}}; }

async::Task<CallOutcome> run_local_run(Agent& agent, Json args) { co_return co_await local_run(agent, args); }

async::Task<CallOutcome> run_program_run(Agent& agent, Json args) {
  co_return co_await program_run(agent, args);
}

async::Task<CallOutcome> run_skill_run(Agent& agent, Json args) {
  co_return co_await run_skill_call(agent, args);
}

async::Task<CallOutcome> run_dev_job_call(Agent& agent, Json args) { co_return run_dev_job(agent, args); }

async::Task<CallOutcome> run_screen_action(Agent& agent, Json args) {
  co_return co_await screen_call_gate(agent, std::move(args));
}

async::Task<CallOutcome> run_screen_screenshot(Agent& agent, Json) {
  co_return co_await screen_call_gate(agent, std::nullopt);
}

// Every op the cloud may call, and the task that answers it: the one place an op is named.
constexpr CallOp kCallOps[] = {
    {"ping", ping},
    {"local_run", run_local_run},
    {"program_run", run_program_run},
    {"skill_run", run_skill_run},
    {"folder_call", run_folder_call},
    {"dev_shell", dev_shell_call},
    {"dev_file", dev_file_call},
    {"dev_job", run_dev_job_call},
    {"android_dev", run_android_call},
    {"screen_action", run_screen_action},
    {"screen_screenshot", run_screen_screenshot},
};

}  // namespace

std::span<const CallOp> call_ops() { return kCallOps; }

async::Task<CallOutcome> dispatch_call(Agent& agent, std::string op, Json args) {
  for (const CallOp& row : kCallOps) {
    if (row.name == op) co_return co_await row.run(agent, std::move(args));
  }
  co_return fail("Orvanta Agent for " + std::string(kHostTexts.system_name) + " cannot do '" + op + "'.");
}

}  // namespace orvanta::agent
