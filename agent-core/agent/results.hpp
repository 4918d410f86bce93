// The task of one cloud call (run it, post its result, leave the call table), the result post
// with its retries, and the pause switch, which stops the running calls and answers each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "agent/agent.hpp"
#include "agent/cloud_api.hpp"
#include "agent/dispatch.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

// Attempts of one result post; each failed attempt is followed by the Agent's short pause.
inline constexpr std::size_t kResultAttempts = 3;

// The body of a result: {"ok": true, "result": value} or {"ok": false, "error": sentence}.
json::Json result_body(const Result<json::Json>& outcome);

// The answer of a call whose work ended by a fault (an exception) instead of an outcome; `what`
// describes the fault.
std::string call_fault_sentence(std::string_view what);

// What answers one call: dispatch_call, or the stand-in work of a test.
using CallWork = async::Task<CallOutcome> (*)(Agent& agent, std::string op, json::Json args);

// Starts the call's task and enters it in the call table under the call's id with a token of its
// own (replacing an entry under that id), while the Agent's lock is held: the task cannot reach its
// own removal before its entry is there.
void start_call(const SharedGuard& shared, const AgentPtr& agent, state::Link link, std::string secret,
                CloudCall call, CallWork work = dispatch_call);

// The body of one call's task: runs the call's work, posts its outcome to the link and with the
// secret of the poll that brought it, then removes the call's entry from the call table, but only
// while it is this task's own (`token`): the call may have been cancelled and sent again meanwhile.
// Work that ends by a fault other than the task's abort is answered with call_fault_sentence and
// logged (`call_failed`); the entry is removed however the task ends, unless it was aborted.
async::Task<void> run_call(AgentPtr agent, state::Link link, std::string secret, CloudCall call,
                           std::uint64_t token, CallWork work = dispatch_call);

// Answers each call that was not run because one answer brought more than the agent takes at
// once with kTooManyCallsSentence, one post after another, while `secret` is the link secret in
// use (a pairing forgotten meanwhile ends the posts).
async::Task<void> refuse_calls(AgentPtr agent, state::Link link, std::string secret,
                               std::vector<std::string> call_ids);

// Posts a result body for the call, up to three attempts; answers 200-299 and 404 count as
// delivered. Each failed attempt logs `result_not_sent` and is followed by `short_pause`.
// The caller is never told whether the result arrived.
async::Task<void> post_result(Agent& agent, state::Link link, std::string secret, std::string call_id,
                              json::Json body);

// The pause switch. Pausing also stops the developer jobs, aborts every running call and answers
// each with the paused sentence. Either way the run loop is woken at the end.
async::Task<void> apply_paused(AgentPtr agent, bool paused);

// Aborts the task of every entry taken out of the call table and gives the call ids in the
// table's order.
std::vector<std::string> drain_call_table(std::map<std::string, CallEntry> entries);

}  // namespace orvanta::agent
