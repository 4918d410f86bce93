// What the cloud is told about this PC with every long poll: the pause and power switches, the
// version, the device name, what the person approved and the shared folders. Beside it, the test
// that an approved skill script's program is still where it was approved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

class Agent;
struct AgentConfig;

inline constexpr std::size_t kStatusProgramNames = 20;
inline constexpr std::size_t kStatusSkillNames = 50;
inline constexpr std::size_t kStatusFolders = 20;

// The status object of a fresh copy of the Agent's State.
json::Json cloud_status(Agent& agent);

// The status object of `state`: paused, extension_version, browser, approved, approved_skills,
// folders, any_program, screen_control, dev_access, android_dev, in this order.
json::Json cloud_status_of(const state::State& state, const AgentConfig& config);

// The names of the offered program tools (skills) whose first approval of that name still fits
// the offer, in offer order.
std::vector<std::string> approved_program_names(const state::State& state);
std::vector<std::string> approved_skill_names(const state::State& state);

// True when the script's program is still a file and, for a program inside the skill's folder,
// its canonical path still lies inside the folder's canonical path.
bool script_still_valid(const state::ApprovedScript& script, std::string_view skill_folder);

}  // namespace orvanta::agent
