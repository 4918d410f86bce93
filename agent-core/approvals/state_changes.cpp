#include "approvals/state_changes.hpp"

#include <algorithm>

#include "programs/program_resolution.hpp"

namespace orvanta::approvals {

using programs::arg_parts;
using programs::explain_missing_program;
using programs::kMaxProgramOffers;
using programs::program_tools;
using programs::ProgramTool;
using programs::resolve_program;
using skills::kMaxSkillOffers;
using skills::offered_skills;
using state::Approved;
using state::ApprovedSkill;
using state::Folder;
using state::PlacedSkill;
using state::State;
using state::SyncedFile;

namespace {

// Removes every entry for which `matches` holds, keeping the others in order.
template <typename T, typename Matches>
void remove_entries(std::vector<T>& list, Matches matches) {
  list.erase(std::remove_if(list.begin(), list.end(), matches), list.end());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The first `limit` entries, leaving out (but counting) those nested too deep for state.json.
std::vector<json::Json> kept_offers(const std::vector<json::Json>& offers, std::size_t limit) {
  std::vector<json::Json> kept;
  const std::size_t count = std::min(offers.size(), limit);
  for (std::size_t i = 0; i < count; ++i) {
    if (json::depth(offers[i]) <= kMaxOfferDepth) kept.push_back(offers[i]);
  }
  return kept;
}

}  // namespace

void forget_link(State& state) {
  state.link.reset();
  state.programs.clear();
  state.approved.clear();
  state.skills.clear();
  state.approved_skills.clear();
  state.placed_skills.clear();
  state.folders.clear();
  state.any_program = false;
  state.screen_control = false;
  state.dev_access = false;
  state.android_dev = false;
}

void set_programs(State& state, const std::vector<json::Json>& programs) {
  state.programs = kept_offers(programs, kMaxProgramOffers);
  std::vector<std::string> names;
  for (const auto& tool : program_tools(state.programs)) names.push_back(tool.name);
  keep_offered_programs(state, names);
}

void set_skills(State& state, const std::vector<json::Json>& skills) {
  state.skills = kept_offers(skills, kMaxSkillOffers);
  std::vector<std::string> names;
  for (const auto& listing : offered_skills(state.skills)) names.push_back(listing.name);
  keep_offered_skills(state, names);
}

Status<> approve_program(State& state, std::string_view name, const std::optional<std::string>& search_path) {
  const auto tools = program_tools(state.programs);
  const auto tool = std::find_if(tools.begin(), tools.end(),
                                 [&](const ProgramTool& offered) { return offered.name == name; });
  if (tool == tools.end()) {
    return fail("There is no program '" + std::string(name) + "' to allow.");
  }
  auto path = resolve_program(tool->command, search_path);
  if (!path) return fail(explain_missing_program(tool->command, search_path));

  remove_approved_program(state, tool->name);
  state.approved.push_back(Approved{tool->name, tool->command, arg_parts(tool->args), std::move(*path)});
  return done;
}

void approve_skill(State& state, const ApprovedSkill& skill) {
  remove_placed_skill(state, skill.name);
  state.placed_skills.push_back(PlacedSkill{skill.name, skill.files});
  remove_approved_skill(state, skill.name);
  state.approved_skills.push_back(skill);
}

void record_placed_skill(State& state, std::string_view name, const std::vector<SyncedFile>& files) {
  remove_placed_skill(state, name);
  state.placed_skills.push_back(PlacedSkill{std::string(name), files});
  remove_approved_skill(state, name);
}

void remove_folder_entry(State& state, std::string_view id) {
  remove_entries(state.folders, [&](const Folder& folder) { return folder.id == id; });
}

void remove_approved_program(State& state, std::string_view name) {
  remove_entries(state.approved, [&](const Approved& approval) { return approval.name == name; });
}

void remove_approved_skill(State& state, std::string_view name) {
  remove_entries(state.approved_skills, [&](const ApprovedSkill& skill) { return skill.name == name; });
}

void remove_placed_skill(State& state, std::string_view name) {
  remove_entries(state.placed_skills, [&](const PlacedSkill& skill) { return skill.name == name; });
}

void keep_offered_programs(State& state, const std::vector<std::string>& names) {
  remove_entries(state.approved, [&](const Approved& approval) { return !contains(names, approval.name); });
}

void keep_offered_skills(State& state, const std::vector<std::string>& names) {
  remove_entries(state.approved_skills,
                 [&](const ApprovedSkill& skill) { return !contains(names, skill.name); });
}

}  // namespace orvanta::approvals
