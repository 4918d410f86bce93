// The persisted records of the agent: everything kept in state.json from one run to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "state/offer_list.hpp"

namespace orvanta::state {

// The agent as the cloud confirmed it.
struct AgentName {
  std::string name;
  std::string label;
};

// The pairing with the cloud.
struct Link {
  std::string id;
  std::string cloud_url;  // the cloud address in use when pairing started
  std::string name;
  std::optional<std::string> code;          // null once confirmed
  std::optional<std::uint64_t> expires_at;  // Unix seconds; null once confirmed
  std::optional<AgentName> agent;           // null while the pairing waits
};

// One part of an allowed program's argument list: a literal value or a named blank.
struct ArgPart {
  enum class Kind { Value, Param };
  Kind kind = Kind::Value;
  std::string text;  // the literal's text, or the blank's name
};

// One allowed program tool.
struct Approved {
  std::string name;
  std::string command;
  std::vector<ArgPart> args;
  std::string path;  // the program file the command resolved to when it was allowed
};

// One skill file: path inside the skill, lower-case hex SHA-256 of its content, size in bytes.
struct SyncedFile {
  std::string path;
  std::string id;
  std::uint64_t size = 0;
};

// One script of an allowed skill.
struct ApprovedScript {
  std::string name;
  std::string command;
  std::string description;
  std::string program;  // the program file found when the skill was allowed
  bool in_folder = false;
};

struct ApprovedSkill {
  std::string name;
  std::vector<SyncedFile> files;
  std::vector<ApprovedScript> scripts;
};

struct PlacedSkill {
  std::string name;
  std::vector<SyncedFile> files;
};

enum class Mode { Read, Write };

// A folder's mode as text, in state.json and wherever a folder is shown: "read" or "write".
std::string_view mode_text(Mode mode);

// The mode a text spells exactly ("read" or "write"); none for any other text.
std::optional<Mode> mode_from_text(std::string_view text);

// One shared folder.
struct Folder {
  std::string id;
  std::string name;
  std::string path;
  Mode mode = Mode::Read;
  std::string description;
};

struct State {
  std::optional<std::string> cloud_url;
  std::optional<Link> link;
  bool paused = false;
  OfferList programs;  // the cloud's program offers, as received
  std::vector<Approved> approved;
  OfferList skills;  // the cloud's skill offers, as received
  std::vector<ApprovedSkill> approved_skills;
  std::vector<PlacedSkill> placed_skills;
  std::vector<Folder> folders;
  bool any_program = false;
  bool screen_control = false;
  bool dev_access = false;
  bool android_dev = false;
};

// The equality that decides whether a change is saved: every field of the schema
// (state/state_schema.hpp) exactly, paths as paths (component by component), the offers by JSON
// value equality (member order ignored).
bool same_state(const State& a, const State& b);

}  // namespace orvanta::state
