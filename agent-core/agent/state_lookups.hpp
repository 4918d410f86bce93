// The lookups the calls and the approvals share, over a State copy: an offered program tool or
// skill, its approval as it still matches the offer, and a skill's placed files. Names are
// compared exactly.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

std::optional<programs::ProgramTool> find_program_tool(const state::State& state, std::string_view name);
std::optional<state::Approved> find_program_approval(const state::State& state, std::string_view name);
std::optional<skills::SkillListing> find_skill(const state::State& state, std::string_view name);
std::optional<state::ApprovedSkill> find_approved_skill(const state::State& state, std::string_view name);
std::vector<state::SyncedFile> find_skill_files(const state::State& state, std::string_view name);

}  // namespace orvanta::agent
