// The skill_run call: running one script of a skill the person allowed, in the skill's own
// folder, with the program file found when the skill was allowed.
#pragma once

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::agent {

// Reads `skill`, `script` and `args` from the call's arguments. Refuses while paused, for a skill
// that is not offered or not approved as offered, for a script the approval lacks, for a bad
// argument list, and when the script's program is no longer where it was; otherwise logs
// `script_started` and runs the program with the command's own arguments, then the call's, under
// the program time-out. Gives the run's result object or the sentence the call fails with.
async::Task<Result<json::Json>> run_skill_call(Agent& agent, const json::Json& args);

}  // namespace orvanta::agent
