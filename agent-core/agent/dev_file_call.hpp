// The dev_file call: the developer file tool, run on the blocking pool while the call waits.
#pragma once

#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::agent {

class Agent;

// The pause and developer-access gates; then logs `dev_file` with the `tool` and runs the file
// tool on the blocking pool with copies of the home folder and the args. A call given up
// (cancelled, paused) stops the tool at its next step. A tool that broke down answers
// "The file tool stopped: {}".
async::Task<Result<json::Json>> dev_file_call(Agent& agent, json::Json args);

}  // namespace orvanta::agent
