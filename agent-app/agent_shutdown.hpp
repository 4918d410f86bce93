// What Quit stops before the process ends: the developer jobs and the running calls, so that no
// program the agent started outlives it (they run in sessions of their own, so the end of this
// process alone would not stop them).
#pragma once

#include <chrono>

#include "agent/agent.hpp"

namespace orvanta::shell {

// Signals every developer job to stop and aborts every running call (each call's task kills its
// program as it ends), then waits up to `time_limit` for all of them to have ended. Gives whether
// they all ended in time.
bool stop_agent_work(agent::Agent& agent, std::chrono::milliseconds time_limit);

// Quit: stop_agent_work with a few seconds' limit, the log written out to the disk, and the
// process ended with exit code 0. The system then releases the instance lock.
[[noreturn]] void quit_program(agent::Agent& agent);

}  // namespace orvanta::shell
