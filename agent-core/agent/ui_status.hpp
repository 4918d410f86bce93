// The window's read-only view of the Agent: the pairing state and what its panel needs, the
// switches, every offered program tool and skill with its standing against the person's
// approvals, the shared folders, how many offers wait, whether skill files are being stored, the
// cloud address, the device name and the version. Every record owns copies of what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/cloud_address.hpp"
#include "base/json.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

class Agent;

inline constexpr std::string_view kNoSkillMdNote = "It has no SKILL.md.";

// The status's note while state.json is behind the State in memory: where the save failed and
// why (`error`, the system's text).
std::string unsaved_changes_note(std::string_view state_file, std::string_view error);

// One script a skill declares, as the window lists it.
struct ScriptStatus {
  std::string name;
  std::string command;
  std::string description;
};

// How one offered file differs from the files the PC already has for the skill.
struct FileChange {
  enum class Kind { Added, Changed, Removed };
  std::string path;
  Kind change = Kind::Added;
};
std::string_view file_change_text(FileChange::Kind kind);  // "added", "changed", "removed"

// One offered skill.
struct SkillStatus {
  std::string name;
  programs::Standing status = programs::Standing::Waiting;
  std::optional<std::vector<ScriptStatus>> scripts;  // none while no valid SKILL.md is at hand
  std::optional<std::string> note;                   // why `scripts` is unknown, when it can be told
  std::vector<FileChange> changes;                   // sorted by path, byte by byte
  std::string folder;                                // the skill's folder, as text
  bool stored = false;                               // every offered file is in the skill cache
  std::optional<std::string> download_error;         // the last failed download, while not stored
};

// One shared folder.
struct FolderStatus {
  std::string id;
  std::uint64_t number = 0;  // its position in the State's folders, from 1
  std::string name;
  std::string path;
  state::Mode mode = state::Mode::Read;
  std::string description;
  bool present = false;  // the path is a folder now (links followed)
};

// `orvanta::Status<>` is the value-or-error type, so the window's record lives in `ui`.
namespace ui {

struct Status {
  std::string state;  // "unpaired", "refused", "waiting" or "paired"
  // While changes could not be saved, unsaved_changes_note in every state; then, while there is
  // no link, the Agent's note.
  std::optional<std::string> note;
  std::optional<std::string> code;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> name;
  std::optional<std::string> message;
  std::optional<state::AgentName> agent;
  bool connected = false;
  bool paused = false;
  bool any_program = false;
  bool screen_control = false;
  bool dev_access = false;
  bool android_dev = false;
  std::vector<programs::ProgramStatus> programs;
  std::vector<SkillStatus> skills;
  std::vector<FolderStatus> folders;
  std::uint64_t waiting = 0;  // programs and skills whose standing is "waiting" or "changed"
  bool storing = false;       // a skill-file sync is running
  std::string cloud_url;
  Source cloud_url_source = Source::Default;
  std::string device_name;
  std::string version;
};

// The three values of the status that the tray follows, as ui_status gives them.
struct Summary {
  std::string state;
  bool paused = false;
  std::uint64_t waiting = 0;
};

}  // namespace ui

// The snapshot for the window. Changes nothing and never fails. The file checks (programs,
// scripts' programs, cached SKILL.md files, shared folders) run before the Agent's lock is taken;
// the lock is held only to read the Agent's shared part.
ui::Status ui_status(Agent& agent);

// The pairing state, the pause switch and how many offers wait, without ui_status's file checks:
// whether an offer waits depends on the State alone. Cheap enough to read every second.
ui::Summary ui_summary(Agent& agent);

// The status of one offered skill against a State copy; `download_error` is the skill's entry in
// the Agent's download outcomes, shown only while the skill's files are not all stored. Reads the
// skill cache; changes nothing.
SkillStatus skill_status_entry(const Agent& agent, const state::State& state,
                               const skills::SkillListing& listing,
                               const std::optional<std::string>& download_error);

// The JSON objects of the window, every key present in the record's order, absent values null.
json::Json status_json(const ui::Status& status);
json::Json program_status_json(const programs::ProgramStatus& program);
json::Json skill_status_json(const SkillStatus& skill);
json::Json folder_status_json(const FolderStatus& folder);

}  // namespace orvanta::agent
