#include "agent/ui_status.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "agent/agent.hpp"
#include "agent/pairing.hpp"
#include "approvals/state_changes.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/file_checks.hpp"
#include "platform/host_fs.hpp"
#include "skills/skill_cache.hpp"
#include "skills/skill_md.hpp"
#include "skills/skill_md_memo.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using programs::program_status_entries;
using programs::program_tools;
using programs::ProgramStatus;
using programs::Standing;
using programs::standing_text;
using skills::cache_entry_present;
using skills::offered_skills;
using skills::parse_skill_md;
using skills::read_cache_entry;
using skills::same_skill_files;
using skills::skill_file_by_path;
using skills::SkillDoc;
using skills::SkillListing;
using skills::SkillScript;
using state::AgentName;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::Folder;
using state::Link;
using state::PlacedSkill;
using state::snapshot_state;
using state::State;
using state::SyncedFile;

namespace {

using json::Json;

template <typename Entry>
const Entry* first_named(const std::vector<Entry>& list, std::string_view name) {
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const Entry& entry) { return entry.name == name; });
  return found == list.end() ? nullptr : &*found;
}

bool counts_as_waiting(Standing standing) {
  return standing == Standing::Waiting || standing == Standing::Changed;
}

// The offer is new or changed since the person approved it: its standing is "waiting" or
// "changed", whatever the disk holds.
bool program_waits(const State& state, const programs::ProgramTool& tool) {
  const state::Approved* approval = first_named(state.approved, tool.name);
  return approval == nullptr || !programs::approval_matches(*approval, tool);
}

bool skill_waits(const State& state, const SkillListing& listing) {
  const ApprovedSkill* approval = first_named(state.approved_skills, listing.name);
  return approval == nullptr || !same_skill_files(*approval, listing);
}

// "paired" or "waiting" while there is a link, else "refused" or "unpaired".
std::string pairing_state(const State& state, const AgentShared& shared) {
  if (state.link) return state.link->agent ? "paired" : "waiting";
  return shared.refusal_message ? "refused" : "unpaired";
}

std::vector<ScriptStatus> approved_scripts(const ApprovedSkill& approval) {
  std::vector<ScriptStatus> scripts;
  scripts.reserve(approval.scripts.size());
  for (const ApprovedScript& script : approval.scripts) {
    scripts.push_back(ScriptStatus{script.name, script.command, script.description});
  }
  return scripts;
}

// What one snapshot looks at on disk, each file once: the program files and the skill cache.
struct DiskLook {
  std::string cache_dir;
  skills::CacheContents cache;
  platform::FileChecks files;
};

// The scripts of the skill's cached SKILL.md, or the note that tells why they are not known.
void read_cached_scripts(DiskLook& disk, const SkillListing& listing, SkillStatus& entry) {
  const std::optional<SyncedFile> skill_md = skill_file_by_path(listing, "SKILL.md");
  if (!skill_md) {
    entry.note = std::string(kNoSkillMdNote);
    return;
  }
  // Not downloaded yet: the window says it is reading the file.
  if (!disk.cache.holds(skill_md->id)) return;
  const auto doc = skills::parsed_cached_skill_md(disk.cache_dir, skill_md->id, listing.name);
  if (!doc) return;
  if (!*doc) {
    entry.note = doc->error();
    return;
  }
  std::vector<ScriptStatus> scripts;
  scripts.reserve((*doc)->scripts.size());
  for (const SkillScript& script : (*doc)->scripts) {
    scripts.push_back(ScriptStatus{script.name, script.command, script.description});
  }
  entry.scripts = std::move(scripts);
}

// True when the cache holds a file under the id of every listed file; the content is not read.
bool all_files_stored(const skills::CacheContents& cache, const std::vector<SyncedFile>& files) {
  return std::all_of(files.begin(), files.end(),
                     [&](const SyncedFile& file) { return cache.holds(file.id); });
}

// The offered files against the old ones: added and changed in the listing's order, then the
// removed ones in the old order, the whole stably sorted by the bytes of the path.
// Both lists sorted by path with no path twice: one walk through both gives the same changes.
bool sorted_unique(const std::vector<SyncedFile>& files) {
  return std::adjacent_find(files.begin(), files.end(), [](const SyncedFile& a, const SyncedFile& b) {
           return !(a.path < b.path);
         }) == files.end();
}

std::vector<FileChange> merged_file_changes(const std::vector<SyncedFile>& offered,
                                            const std::vector<SyncedFile>& old) {
  std::vector<FileChange> changes;
  auto o = offered.begin();
  auto b = old.begin();
  while (o != offered.end() || b != old.end()) {
    if (b == old.end() || (o != offered.end() && o->path < b->path)) {
      changes.push_back(FileChange{o->path, FileChange::Kind::Added});
      ++o;
    } else if (o == offered.end() || b->path < o->path) {
      changes.push_back(FileChange{b->path, FileChange::Kind::Removed});
      ++b;
    } else {
      if (o->id != b->id) changes.push_back(FileChange{o->path, FileChange::Kind::Changed});
      ++o;
      ++b;
    }
  }
  return changes;
}

std::vector<FileChange> file_changes(const std::vector<SyncedFile>& offered,
                                     const std::vector<SyncedFile>& old) {
  if (sorted_unique(offered) && sorted_unique(old)) return merged_file_changes(offered, old);
  std::unordered_map<std::string_view, std::string_view> old_ids;  // path -> id of its first entry
  for (const SyncedFile& file : old) old_ids.emplace(file.path, file.id);
  std::unordered_set<std::string_view> offered_paths;
  std::vector<FileChange> changes;
  for (const SyncedFile& file : offered) {
    offered_paths.insert(file.path);
    const auto before = old_ids.find(file.path);
    if (before == old_ids.end()) {
      changes.push_back(FileChange{file.path, FileChange::Kind::Added});
    } else if (before->second != file.id) {
      changes.push_back(FileChange{file.path, FileChange::Kind::Changed});
    }
  }
  for (const SyncedFile& file : old) {
    if (!offered_paths.contains(file.path))
      changes.push_back(FileChange{file.path, FileChange::Kind::Removed});
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const FileChange& a, const FileChange& b) { return a.path < b.path; });
  return changes;
}

// True when the program of every approved script is a file now; the test stops at the first that
// is not.
bool every_script_program_present(const ApprovedSkill& approval, platform::FileChecks& files) {
  return std::all_of(approval.scripts.begin(), approval.scripts.end(),
                     [&](const ApprovedScript& script) { return files.is_regular_file(script.program); });
}

// The cloud address as resolve_cloud_url gives it. A refused candidate is written to the log when
// it first appears (or changes), not at every snapshot: the window reads its status every second.
CloudAddress window_cloud_address(const std::optional<std::string>& override_url,
                                  const std::optional<std::string>& saved_url) {
  static log::RepeatedWarnings refused_warnings;
  CloudResolution resolution = resolve_cloud_url_quietly(override_url, saved_url);
  std::vector<std::string> refused_keys;
  for (const auto& [source, candidate] : resolution.refused) {
    refused_keys.push_back(std::string(source_log_name(source)) + '\n' + candidate);
  }
  const std::vector<bool> fresh = refused_warnings.take_pass(refused_keys);
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i]) {
      log::warn(log::kCloud, "cloud_url_refused_insecure",
                {log::shown("source", source_log_name(resolution.refused[i].first))});
    }
  }
  return std::move(resolution.address);
}

std::vector<FolderStatus> folder_entries(const std::vector<Folder>& folders) {
  std::vector<FolderStatus> entries;
  entries.reserve(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const Folder& folder = folders[i];
    entries.push_back(FolderStatus{folder.id, i + 1, folder.name, text::decode_utf8_lossy(folder.path),
                                   folder.mode, folder.description, platform::is_folder(folder.path)});
  }
  return entries;
}

// Whole seconds until `expires_at`, never below 0.
std::uint64_t seconds_left(std::uint64_t expires_at) {
  const std::uint64_t now = unix_now();
  return expires_at > now ? expires_at - now : 0;
}

// The pairing fields that come from the State's link.
void fill_link_fields(const Link& link, ui::Status& status) {
  status.name = link.name;
  if (link.agent) {
    status.agent = *link.agent;
    return;
  }
  if (link.code) status.code = format_pairing_code(*link.code);
  if (link.expires_at) status.expires_in = seconds_left(*link.expires_at);
}

template <typename T, typename Convert>
Json optional_json(const std::optional<T>& value, Convert convert) {
  return value ? convert(*value) : Json(nullptr);
}

Json optional_text(const std::optional<std::string>& value) {
  return optional_json(value, [](const std::string& text) { return Json(text); });
}

}  // namespace

std::string unsaved_changes_note(std::string_view state_file, std::string_view error) {
  return "Orvanta Agent could not save its settings to " + text::decode_utf8_lossy(state_file) + ": " +
         std::string(error) + ". Your latest changes hold only until it closes.";
}

std::string_view file_change_text(FileChange::Kind kind) {
  switch (kind) {
    case FileChange::Kind::Added: return "added";
    case FileChange::Kind::Changed: return "changed";
    case FileChange::Kind::Removed: return "removed";
  }
  return "added";
}

namespace {

SkillStatus skill_status_of(const Agent& agent, const State& state, const SkillListing& listing,
                            const std::optional<std::string>& download_error, DiskLook& disk) {
  SkillStatus entry;
  entry.name = listing.name;
  const ApprovedSkill* approval = first_named(state.approved_skills, listing.name);
  if (approval == nullptr) {
    entry.status = Standing::Waiting;
  } else if (!same_skill_files(*approval, listing)) {
    entry.status = Standing::Changed;
  } else {
    entry.status =
        every_script_program_present(*approval, disk.files) ? Standing::Approved : Standing::MissingProgram;
  }

  if (!counts_as_waiting(entry.status)) {
    // Approved as offered: the approval's files are the offered ones, so nothing changed.
    entry.scripts = approved_scripts(*approval);
    entry.stored = true;
  } else {
    read_cached_scripts(disk, listing, entry);
    entry.stored = all_files_stored(disk.cache, listing.files);
    static const std::vector<SyncedFile> kNoFiles;
    const std::vector<SyncedFile>* old_files = &kNoFiles;
    if (entry.status == Standing::Changed) {
      old_files = &approval->files;
    } else if (const PlacedSkill* placed = first_named(state.placed_skills, listing.name)) {
      old_files = &placed->files;
    }
    entry.changes = file_changes(listing.files, *old_files);
  }
  entry.folder = text::decode_utf8_lossy(platform::join_path(skills_dir(agent), listing.name));
  if (download_error && !entry.stored) entry.download_error = *download_error;
  return entry;
}

// The disk as one snapshot sees it; the cache folder is listed only when a skill waits.
DiskLook look_at_disk(const Agent& agent, const State& state) {
  DiskLook disk;
  disk.cache_dir = skill_cache_dir(agent);
  const auto& listings = offered_skills(state.skills);
  const bool any_waiting = std::any_of(listings.begin(), listings.end(),
                                       [&](const SkillListing& listing) { return skill_waits(state, listing); });
  if (any_waiting) disk.cache = skills::CacheContents::read(disk.cache_dir);
  return disk;
}

}  // namespace

SkillStatus skill_status_entry(const Agent& agent, const State& state, const SkillListing& listing,
                               const std::optional<std::string>& download_error) {
  DiskLook disk = look_at_disk(agent, state);
  disk.cache = skills::CacheContents::read(disk.cache_dir);
  return skill_status_of(agent, state, listing, download_error, disk);
}

ui::Status ui_status(Agent& agent) {
  const std::shared_ptr<const State> shared_state = state::share_state(agent.store);
  const State& state = *shared_state;
  const std::optional<std::string> unsaved = state::unsaved_changes(agent.store);
  ui::Status status;

  // Everything that looks at files or resolves programs, without the Agent's lock.
  DiskLook disk = look_at_disk(agent, state);
  status.programs =
      program_status_entries(program_tools(state.programs), state, agent.config.search_path, &disk.files);
  for (const SkillListing& listing : offered_skills(state.skills)) {
    status.skills.push_back(skill_status_of(agent, state, listing, std::nullopt, disk));
  }
  status.folders = folder_entries(state.folders);
  const CloudAddress address = window_cloud_address(agent.config.cloud_url_override, state.cloud_url);

  const auto waiting_programs =
      std::count_if(status.programs.begin(), status.programs.end(),
                    [](const ProgramStatus& entry) { return counts_as_waiting(entry.status); });
  const auto waiting_skills =
      std::count_if(status.skills.begin(), status.skills.end(),
                    [](const SkillStatus& entry) { return counts_as_waiting(entry.status); });
  status.waiting = static_cast<std::uint64_t>(waiting_programs + waiting_skills);
  status.paused = state.paused;
  status.any_program = state.any_program;
  status.screen_control = state.screen_control;
  status.dev_access = state.dev_access;
  status.android_dev = state.android_dev;
  status.cloud_url = state.link ? state.link->cloud_url : address.url;
  status.cloud_url_source = address.source;
  status.device_name = device_display_name(agent.config.device_name);
  status.version = agent.config.version;
  if (state.link) fill_link_fields(*state.link, status);

  // The Agent's shared part, read at one instant.
  const SharedGuard held = agent.shared.lock();
  const AgentShared& shared = *held;
  status.state = pairing_state(state, shared);
  if (!state.link) {
    status.note = shared.note;
    status.message = shared.refusal_message;
  }
  if (unsaved) {
    std::string note = unsaved_changes_note(agent.store.path(), *unsaved);
    if (status.note) note += " " + *status.note;
    status.note = std::move(note);
  }
  status.connected = state.link && shared.connected;
  status.storing = shared.skill_sync_running;
  for (SkillStatus& skill : status.skills) {
    if (skill.stored) continue;
    const auto outcome = shared.download_errors.find(skill.name);
    if (outcome != shared.download_errors.end()) skill.download_error = outcome->second;
  }
  return status;
}

ui::Summary ui_summary(Agent& agent) {
  const std::shared_ptr<const State> shared_state = state::share_state(agent.store);
  const State& state = *shared_state;
  const auto& tools = program_tools(state.programs);
  const auto& listings = offered_skills(state.skills);
  const auto waiting_programs = std::count_if(
      tools.begin(), tools.end(), [&](const programs::ProgramTool& tool) { return program_waits(state, tool); });
  const auto waiting_skills = std::count_if(
      listings.begin(), listings.end(), [&](const SkillListing& listing) { return skill_waits(state, listing); });
  ui::Summary summary;
  summary.paused = state.paused;
  summary.waiting = static_cast<std::uint64_t>(waiting_programs + waiting_skills);
  const SharedGuard held = agent.shared.lock();
  summary.state = pairing_state(state, *held);
  return summary;
}

json::Json program_status_json(const ProgramStatus& program) {
  Json object = Json::object();
  object["name"] = program.name;
  object["description"] = program.description;
  object["command_line"] = program.command_line;
  object["status"] = standing_text(program.status);
  object["path"] = optional_text(program.path);
  return object;
}

json::Json skill_status_json(const SkillStatus& skill) {
  Json object = Json::object();
  object["name"] = skill.name;
  object["status"] = standing_text(skill.status);
  object["scripts"] = optional_json(skill.scripts, [](const std::vector<ScriptStatus>& scripts) {
    Json list = Json::array();
    for (const ScriptStatus& script : scripts) {
      Json entry = Json::object();
      entry["name"] = script.name;
      entry["command"] = script.command;
      entry["description"] = script.description;
      list.push_back(std::move(entry));
    }
    return list;
  });
  object["note"] = optional_text(skill.note);
  Json changes = Json::array();
  for (const FileChange& change : skill.changes) {
    Json entry = Json::object();
    entry["path"] = change.path;
    entry["change"] = file_change_text(change.change);
    changes.push_back(std::move(entry));
  }
  object["changes"] = std::move(changes);
  object["folder"] = skill.folder;
  object["stored"] = skill.stored;
  object["download_error"] = optional_text(skill.download_error);
  return object;
}

json::Json folder_status_json(const FolderStatus& folder) {
  Json object = Json::object();
  object["id"] = folder.id;
  object["number"] = folder.number;
  object["name"] = folder.name;
  object["path"] = folder.path;
  object["mode"] = state::mode_text(folder.mode);
  object["description"] = folder.description;
  object["present"] = folder.present;
  return object;
}

json::Json status_json(const ui::Status& status) {
  Json object = Json::object();
  object["state"] = status.state;
  object["note"] = optional_text(status.note);
  object["code"] = optional_text(status.code);
  object["expires_in"] =
      optional_json(status.expires_in, [](std::uint64_t seconds) { return Json(seconds); });
  object["name"] = optional_text(status.name);
  object["message"] = optional_text(status.message);
  object["agent"] = optional_json(status.agent, [](const AgentName& agent) {
    Json entry = Json::object();
    entry["name"] = agent.name;
    entry["label"] = agent.label;
    return entry;
  });
  object["connected"] = status.connected;
  object["paused"] = status.paused;
  object["any_program"] = status.any_program;
  object["screen_control"] = status.screen_control;
  object["dev_access"] = status.dev_access;
  object["android_dev"] = status.android_dev;
  Json programs = Json::array();
  for (const ProgramStatus& program : status.programs) programs.push_back(program_status_json(program));
  object["programs"] = std::move(programs);
  Json skills = Json::array();
  for (const SkillStatus& skill : status.skills) skills.push_back(skill_status_json(skill));
  object["skills"] = std::move(skills);
  Json folders = Json::array();
  for (const FolderStatus& folder : status.folders) folders.push_back(folder_status_json(folder));
  object["folders"] = std::move(folders);
  object["waiting"] = status.waiting;
  object["storing"] = status.storing;
  object["cloud_url"] = status.cloud_url;
  object["cloud_url_source"] = source_json_name(status.cloud_url_source);
  object["device_name"] = status.device_name;
  object["version"] = status.version;
  return object;
}

}  // namespace orvanta::agent
