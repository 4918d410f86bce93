#include "agent/skill_run.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/call_args.hpp"
#include "agent/call_gates.hpp"
#include "agent/cloud_status.hpp"
#include "agent/state_lookups.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/host_fs.hpp"
#include "programs/program_runner.hpp"
#include "skills/skill_scripts.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using programs::ProgramOutput;
using programs::run_program;
using programs::run_result_json;
using programs::RunFailure;
using programs::RunOutcome;
using programs::RunSpec;
using skills::split_command_line;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::share_state;
using state::State;

namespace {

using json::Json;

Json member_or_null(const Json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  const auto member = args.find(name);
  return member == args.end() ? Json(nullptr) : *member;
}

// The program's arguments: the words of the approved command after its first, then the call's.
std::vector<std::string> script_arguments(std::string_view command, std::vector<std::string> call_args) {
  std::vector<std::string> arguments;
  if (std::optional<std::vector<std::string>> words = split_command_line(command); words && !words->empty()) {
    arguments.assign(std::make_move_iterator(words->begin() + 1), std::make_move_iterator(words->end()));
  }
  arguments.insert(arguments.end(), std::make_move_iterator(call_args.begin()),
                   std::make_move_iterator(call_args.end()));
  return arguments;
}

Result<Json> run_outcome(RunOutcome outcome, const ApprovedScript& script,
                         std::chrono::milliseconds timeout) {
  if (auto* output = std::get_if<ProgramOutput>(&outcome)) return run_result_json(*output);
  if (auto* failure = std::get_if<RunFailure>(&outcome)) {
    return fail(text::in_quotes(script.command) + " could not be started: " + failure->error);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return fail(text::in_quotes(script.name) + " did not finish within " + std::to_string(seconds) +
              " seconds and was stopped.");
}

}  // namespace

async::Task<Result<Json>> run_skill_call(Agent& agent, const Json& args) {
  const std::string skill = json::text_member(args, "skill");
  const std::string script_name = json::text_member(args, "script");
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  if (state.paused) co_return fail(std::string(kPausedSentence));
  if (!find_skill(state, skill)) co_return fail("This agent has no skill " + text::in_quotes(skill) + ".");
  const std::optional<ApprovedSkill> approval = find_approved_skill(state, skill);
  if (!approval) {
    co_return fail(
        "The skill " + text::in_quotes(skill) +
        " is waiting for approval on the PC. The person can allow it in Orvanta Agent, on that PC.");
  }
  const auto script = std::find_if(approval->scripts.begin(), approval->scripts.end(),
                                   [&](const ApprovedScript& entry) { return entry.name == script_name; });
  if (script == approval->scripts.end()) {
    co_return fail("The skill " + text::in_quotes(skill) + " has no script " + text::in_quotes(script_name) +
                   ".");
  }
  CO_ASSIGN_OR_RETURN(std::vector<std::string> call_args, call_arg_texts(member_or_null(args, "args")));

  // The skill's name passed the skill-name rule (find_skill), so the folder stays in "skills".
  const std::string folder = platform::join_path(skills_dir(agent), skill);
  if (!script_still_valid(*script, folder)) {
    co_return fail("The program of " + text::in_quotes(script->name) + " is no longer where it was (" +
                   script->program + "). The person can allow the skill " + text::in_quotes(skill) +
                   " again in Orvanta Agent.");
  }

  log::info(log::kAgent, "script_started", {log::shown("skill", skill), log::shown("script", script->name)});
  RunSpec run{agent.config.program_timeout, script->program,
              script_arguments(script->command, std::move(call_args)), folder};
  RunOutcome outcome = co_await run_program(std::move(run));
  co_return run_outcome(std::move(outcome), *script, agent.config.program_timeout);
}

}  // namespace orvanta::agent
