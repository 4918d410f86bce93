// The dev_shell call: one PowerShell or cmd command for the cloud's AI, run in the foreground
// (the call waits for it up to its time limit) or in the background as a job of the JobTable.
#pragma once

#include <cstdint>

#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::agent {

class Agent;

// The call as the dispatcher runs it: the pause and developer-access gates, then run_dev_shell.
async::Task<Result<json::Json>> dev_shell_call(Agent& agent, json::Json args);

// Reads the call's arguments, finds the shell on the program search path, logs `dev_shell` and
// starts the command. In the background its job's id comes back at once (`generation`: the job
// table's, read before the gates were checked); in the foreground the result of the finished
// command, or the refusal of its time-out. Whatever ends a foreground command (its end, its
// time-out, an aborted call) ends every process it started too.
async::Task<Result<json::Json>> run_dev_shell(Agent& agent, const json::Json& args, std::uint64_t generation);

}  // namespace orvanta::agent
