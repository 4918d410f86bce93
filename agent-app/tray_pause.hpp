// The tray's Pause or Resume item: the same switch as the page's "Run programs on this PC".
#pragma once

#include "agent/agent.hpp"
#include "base/async.hpp"

namespace orvanta::shell {

// Reads whether the Agent is paused now and applies the opposite; the outcome is not looked at
// (the tray's texts follow within a second, the page at its next read).
async::Task<void> toggle_pause_from_tray(agent::AgentPtr agent);

}  // namespace orvanta::shell
