// Running one call from the cloud: picking the work by the call's op and handing the call's
// arguments to it. Each op applies the person's permissions (the pause switch, the power
// switches, the approvals) before anything else happens and turns every outcome into a JSON value
// or one sentence. The dispatcher stands above the calls: the sentences, gates and lookups they
// share lie below both (call_gates.hpp, call_args.hpp, state_lookups.hpp).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "agent/call_gates.hpp"
#include "base/async.hpp"
#include "base/json.hpp"

namespace orvanta::agent {

class Agent;

// The longest program text a program_run call may name.
inline constexpr std::size_t kMaxProgramText = 1000;

// One op the cloud may call: its name and the task that answers a call of it (given the call's
// `args`). Every op runs its own gates: pause first, then its switch.
struct CallOp {
  std::string_view name;
  async::Task<CallOutcome> (*run)(Agent& agent, json::Json args);
};

// The ops, in one table: the names dispatch_call knows.
std::span<const CallOp> call_ops();

// Runs one call inside its own task. Never throws for a refusal or a tool failure; the task may
// be aborted at any of its waits.
async::Task<CallOutcome> dispatch_call(Agent& agent, std::string op, json::Json args);

}  // namespace orvanta::agent
