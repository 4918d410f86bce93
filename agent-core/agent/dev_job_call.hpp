// The dev_job call: lists the developer background jobs, shows a job's output and stops a job.
#pragma once

#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::agent {

class Agent;

// The `dev_job` tool: list, output or stop, behind the pause and developer-access switches.
Result<json::Json> run_dev_job(Agent& agent, const json::Json& args);

}  // namespace orvanta::agent
