#include "agent/waiting_tools.hpp"

#include <algorithm>

#include "approvals/state_changes.hpp"

namespace orvanta::agent {

using programs::approval_matches;
using programs::arg_parts;
using programs::program_tools;
using programs::ProgramTool;
using skills::offered_skills;
using skills::same_skill_files;
using skills::SkillListing;
using skills::sorted_file_ids;
using state::Approved;
using state::ApprovedSkill;
using state::ArgPart;
using state::State;

json::Json param_entries_json(const ProgramTool& tool) {
  json::Json parts = json::Json::array();
  for (const auto& part : arg_parts(tool.args)) {
    json::Json entry = json::Json::object();
    entry[part.kind == ArgPart::Kind::Param ? "param" : "value"] = part.text;
    parts.push_back(std::move(entry));
  }
  return parts;
}

std::string program_tool_key(const ProgramTool& tool) {
  return json::compact(json::Json::array({tool.name, tool.command, param_entries_json(tool)}));
}

std::string skill_listing_key(const SkillListing& listing) {
  json::Json files = json::Json::array();
  for (const auto& [path, id] : sorted_file_ids(listing.files)) {
    files.push_back(json::Json::array({path, id}));
  }
  return json::compact(json::Json::array({"skill", listing.name, std::move(files)}));
}

std::set<std::string> waiting_tool_keys(const State& state) {
  std::set<std::string> keys;
  for (const auto& tool : program_tools(state.programs)) {
    const auto approval = std::find_if(state.approved.begin(), state.approved.end(),
                                       [&](const Approved& approved) { return approved.name == tool.name; });
    if (approval != state.approved.end() && approval_matches(*approval, tool)) continue;
    keys.insert(program_tool_key(tool));
  }
  for (const auto& listing : offered_skills(state.skills)) {
    const auto approval =
        std::find_if(state.approved_skills.begin(), state.approved_skills.end(),
                     [&](const ApprovedSkill& approved) { return approved.name == listing.name; });
    if (approval != state.approved_skills.end() && same_skill_files(*approval, listing)) continue;
    keys.insert(skill_listing_key(listing));
  }
  return keys;
}

}  // namespace orvanta::agent
