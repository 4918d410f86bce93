#include "state/state.hpp"

#include "platform/host_fs.hpp"

namespace orvanta::state {
namespace {

// Lists are equal element by element, in their order.
template <typename T, typename Equal>
bool same_list(const std::vector<T>& a, const std::vector<T>& b, Equal equal) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!equal(a[i], b[i])) return false;
  }
  return true;
}

// Optional values are equal when both are absent, or both present and equal.
template <typename T, typename Equal>
bool same_optional(const std::optional<T>& a, const std::optional<T>& b, Equal equal) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || equal(*a, *b);
}

// Paths are equal as paths; the same bytes need no parsing.
bool same_path(const std::string& a, const std::string& b) { return a == b || platform::same_path(a, b); }

bool same_agent(const AgentName& a, const AgentName& b) { return a.name == b.name && a.label == b.label; }

bool same_link(const Link& a, const Link& b) {
  return a.id == b.id && a.cloud_url == b.cloud_url && a.name == b.name && a.code == b.code &&
         a.expires_at == b.expires_at && same_optional(a.agent, b.agent, same_agent);
}

bool same_arg(const ArgPart& a, const ArgPart& b) { return a.kind == b.kind && a.text == b.text; }

bool same_approved(const Approved& a, const Approved& b) {
  return a.name == b.name && a.command == b.command && same_list(a.args, b.args, same_arg) &&
         same_path(a.path, b.path);
}

bool same_file(const SyncedFile& a, const SyncedFile& b) {
  return a.path == b.path && a.id == b.id && a.size == b.size;
}

bool same_script(const ApprovedScript& a, const ApprovedScript& b) {
  return a.name == b.name && a.command == b.command && a.description == b.description &&
         same_path(a.program, b.program) && a.in_folder == b.in_folder;
}

bool same_approved_skill(const ApprovedSkill& a, const ApprovedSkill& b) {
  return a.name == b.name && same_list(a.files, b.files, same_file) &&
         same_list(a.scripts, b.scripts, same_script);
}

bool same_placed_skill(const PlacedSkill& a, const PlacedSkill& b) {
  return a.name == b.name && same_list(a.files, b.files, same_file);
}

bool same_folder(const Folder& a, const Folder& b) {
  return a.id == b.id && a.name == b.name && same_path(a.path, b.path) && a.mode == b.mode &&
         a.description == b.description;
}

bool same_offer(const json::Json& a, const json::Json& b) { return json::equal_unordered(a, b); }

}  // namespace

bool same_state(const State& a, const State& b) {
  return a.cloud_url == b.cloud_url && same_optional(a.link, b.link, same_link) && a.paused == b.paused &&
         same_list(a.programs, b.programs, same_offer) && same_list(a.approved, b.approved, same_approved) &&
         same_list(a.skills, b.skills, same_offer) &&
         same_list(a.approved_skills, b.approved_skills, same_approved_skill) &&
         same_list(a.placed_skills, b.placed_skills, same_placed_skill) &&
         same_list(a.folders, b.folders, same_folder) && a.any_program == b.any_program &&
         a.screen_control == b.screen_control && a.dev_access == b.dev_access &&
         a.android_dev == b.android_dev;
}

}  // namespace orvanta::state
