// Running one call from the cloud: picking the work by the call's op, applying the person's
// permissions (the pause switch, the power switches, the approvals) before anything else happens,
// reading the call's arguments, and turning every outcome into a JSON value or one sentence.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

class Agent;

// The refusal of every call but ping while paused, and the answer of each call that pausing stops.
inline constexpr std::string_view kPausedSentence =
    "Orvanta Agent is paused on that PC. The person can turn 'Let Orvanta run programs on this "
    "PC' back on in Orvanta Agent.";
inline constexpr std::string_view kDevAccessOffSentence =
    "Developer access is off on that PC. The person can turn on 'Let Orvanta use this PC as a "
    "developer' in Orvanta Agent.";
inline constexpr std::string_view kAndroidOffSentence =
    "The Android toolkit is off on that PC. The person can turn on 'Let Orvanta use Android "
    "phones on this PC' in Orvanta Agent.";
inline constexpr std::string_view kAnyProgramOffSentence =
    "Running any program is off on that PC. Only the programs the person allowed run there; they "
    "can turn on 'Let Orvanta run any program on this PC' in Orvanta Agent.";
inline constexpr std::string_view kScreenOffSentence =
    "Screen control is off on that PC. The person can turn on 'Let Orvanta see and control this "
    "PC's screen' in Orvanta Agent.";
inline constexpr std::string_view kNoScreenSentence = "This PC has no screen Orvanta Agent can show.";

// The most arguments a call's `args` list may hold.
inline constexpr std::size_t kMaxCallArgs = 30;
// The longest program text a program_run call may name.
inline constexpr std::size_t kMaxProgramText = 1000;

// A call's outcome: the JSON value of a success, or the sentence the call fails with.
using CallOutcome = Result<json::Json>;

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

// The gates of the developer and Android calls: the paused sentence, else `refusal` when the
// switch (dev_access, android_dev) is off, else nothing.
std::optional<std::string> require_dev_access(Agent& agent, std::string_view refusal);
std::optional<std::string> require_android_dev(Agent& agent, std::string_view refusal);

// The argument list of a call: the member `args` of the call's `args` (null when absent).
// Null gives no arguments; an array of at most 30 gives one text per element (a string as it
// is, anything else as its compact JSON); anything else fails with the argument-list sentence.
Result<std::vector<std::string>> call_arg_texts(const json::Json& member);

// The lookups, over a State copy; names compared exactly.
std::optional<programs::ProgramTool> find_program_tool(const state::State& state, std::string_view name);
std::optional<state::Approved> find_program_approval(const state::State& state, std::string_view name);
std::optional<skills::SkillListing> find_skill(const state::State& state, std::string_view name);
std::optional<state::ApprovedSkill> find_approved_skill(const state::State& state, std::string_view name);
std::vector<state::SyncedFile> find_skill_files(const state::State& state, std::string_view name);

}  // namespace orvanta::agent
