// The screen_action and screen_screenshot calls: the gate of the pause and screen-control
// switches, then the work on the screen, one call at a time, on the blocking pool.
#pragma once

#include <chrono>
#include <optional>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "screen/screen_backend.hpp"

namespace orvanta::agent {

// Refuses while paused, then while screen control is off, then when the Agent has no screen;
// otherwise waits for its turn (screen calls work the screen one at a time, in the order they
// arrived) and runs run_screen_call on the blocking pool. `args` is the screen_action call's
// arguments, or nothing for a screenshot. The turn belongs to the blocking work, so a stopped
// call's work still ends before the next call starts; a long text being typed stops between two
// characters once the call is stopped, the agent paused or screen control turned off.
async::Task<Result<json::Json>> screen_call_gate(Agent& agent, std::optional<json::Json> args);

// The work of one screen call on its blocking-pool thread. Without `args`, a screenshot. With
// them, one action: the screen's size, the action read from the arguments (nothing is done when
// they are wrong), the input, the event `screen_action`, and an object whose `done` is the
// action's sentence; unless `screenshot` is false, after `settle` the picture's keys follow.
Result<json::Json> run_screen_call(const std::optional<json::Json>& args, screen::ScreenBackend& backend,
                                   std::chrono::milliseconds settle, const screen::StopCheck& stop);

}  // namespace orvanta::agent
