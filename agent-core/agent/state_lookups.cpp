#include "agent/state_lookups.hpp"

namespace orvanta::agent {

using programs::approval_matches;
using programs::program_tools;
using programs::ProgramTool;
using skills::offered_skills;
using skills::same_skill_files;
using skills::SkillListing;
using state::Approved;
using state::ApprovedSkill;
using state::PlacedSkill;
using state::State;
using state::SyncedFile;

std::optional<ProgramTool> find_program_tool(const State& state, std::string_view name) {
  for (const ProgramTool& tool : program_tools(state.programs)) {
    if (tool.name == name) return tool;
  }
  return std::nullopt;
}

std::optional<Approved> find_program_approval(const State& state, std::string_view name) {
  const std::optional<ProgramTool> tool = find_program_tool(state, name);
  if (!tool) return std::nullopt;
  for (const Approved& approval : state.approved) {
    if (approval.name != name) continue;
    if (approval_matches(approval, *tool)) return approval;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<SkillListing> find_skill(const State& state, std::string_view name) {
  for (const SkillListing& listing : offered_skills(state.skills)) {
    if (listing.name == name) return listing;
  }
  return std::nullopt;
}

std::optional<ApprovedSkill> find_approved_skill(const State& state, std::string_view name) {
  const std::optional<SkillListing> listing = find_skill(state, name);
  if (!listing) return std::nullopt;
  for (const ApprovedSkill& approval : state.approved_skills) {
    if (approval.name != name) continue;
    if (same_skill_files(approval, *listing)) return approval;
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<SyncedFile> find_skill_files(const State& state, std::string_view name) {
  for (const PlacedSkill& placed : state.placed_skills) {
    if (placed.name == name) return placed.files;
  }
  return {};
}

}  // namespace orvanta::agent
