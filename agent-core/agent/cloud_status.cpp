#include "agent/cloud_status.hpp"

#include <algorithm>

#include "agent/agent.hpp"
#include "approvals/state_changes.hpp"
#include "folders/folder_records.hpp"
#include "platform/host_fs.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using folders::folder_json;
using programs::approval_matches;
using programs::program_tools;
using programs::ProgramTool;
using skills::offered_skills;
using skills::same_skill_files;
using skills::SkillListing;
using state::Approved;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::share_state;
using state::State;

namespace {

// The first entry of `list` whose name is `name`, or null.
template <typename Entry>
const Entry* first_named(const std::vector<Entry>& list, std::string_view name) {
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const Entry& entry) { return entry.name == name; });
  return found == list.end() ? nullptr : &*found;
}

json::Json first_names(const std::vector<std::string>& names, std::size_t count) {
  json::Json array = json::Json::array();
  for (std::size_t i = 0; i < names.size() && i < count; ++i) array.push_back(names[i]);
  return array;
}

}  // namespace

json::Json cloud_status(Agent& agent) { return cloud_status_of(*share_state(agent.store), agent.config); }

json::Json cloud_status_of(const State& state, const AgentConfig& config) {
  json::Json folders = json::Json::array();
  for (std::size_t i = 0; i < state.folders.size() && i < kStatusFolders; ++i) {
    folders.push_back(folder_json(state.folders[i]));
  }
  json::Json status = json::Json::object();
  status["paused"] = state.paused;
  status["extension_version"] = config.version;
  status["browser"] = device_display_name(config.device_name);
  status["approved"] = first_names(approved_program_names(state), kStatusProgramNames);
  status["approved_skills"] = first_names(approved_skill_names(state), kStatusSkillNames);
  status["folders"] = std::move(folders);
  status["any_program"] = state.any_program;
  status["screen_control"] = state.screen_control;
  status["dev_access"] = state.dev_access;
  status["android_dev"] = state.android_dev;
  return status;
}

std::vector<std::string> approved_program_names(const State& state) {
  std::vector<std::string> names;
  for (const ProgramTool& tool : program_tools(state.programs)) {
    const Approved* approval = first_named(state.approved, tool.name);
    if (approval != nullptr && approval_matches(*approval, tool)) names.push_back(tool.name);
  }
  return names;
}

std::vector<std::string> approved_skill_names(const State& state) {
  std::vector<std::string> names;
  for (const SkillListing& listing : offered_skills(state.skills)) {
    const ApprovedSkill* approval = first_named(state.approved_skills, listing.name);
    if (approval != nullptr && same_skill_files(*approval, listing)) names.push_back(listing.name);
  }
  return names;
}

bool script_still_valid(const ApprovedScript& script, std::string_view skill_folder) {
  if (!platform::is_regular_file(script.program)) return false;
  if (!script.in_folder) return true;
  const Result<std::string> program = platform::canonical_path(script.program);
  const Result<std::string> folder = platform::canonical_path(skill_folder);
  return program && folder && platform::lies_below(*program, *folder);
}

}  // namespace orvanta::agent
