// The folder_call op: one of the folder tools over the folders the person shared, run on the
// blocking pool while the call waits.
#pragma once

#include "agent/agent.hpp"
#include "agent/call_gates.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "folders/folder_access.hpp"

namespace orvanta::agent {

// Refuses while paused; reads `tool` (a text, else empty), `folder` (absent or null: none; a
// text: a folder's id; else "'folder' is a folder's id, or null.") and `args` (absent or null:
// an empty object; else it must be an object: "'args' is an object."); logs
// `folder_tool_started` with the tool; runs the tool on a copy of the shared folders. An abort of
// the call (cancelled, or the agent paused) stops the tool's work: its walk or read ends and a
// PDF reader it started is killed. A failure of the blocking work itself is "The folder tool
// stopped: {}".
async::Task<CallOutcome> run_folder_call(Agent& agent, json::Json args);

// The agent's own files as the settings name them: the state folder, the sign-in entry and the
// agent's programs.
folders::AgentFiles agent_files(const AgentConfig& config);

}  // namespace orvanta::agent
