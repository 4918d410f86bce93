// Reading a skill's SKILL.md: the front matter between two "---" lines (the skill's name, its
// one-line description and the scripts it declares), then free instructions for the AI.
//
// All lengths are counted in characters (Unicode scalar values); trimming removes Unicode white
// space, while indentation counts blanks (U+0020) only. Nothing here touches the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace orvanta::skills {

// One script a skill declares.
struct SkillScript {
  std::string name;
  std::string command;
  std::string description;  // may be empty

  bool operator==(const SkillScript&) const = default;
};

// A parsed SKILL.md.
struct SkillDoc {
  std::string name;
  std::string description;
  std::vector<SkillScript> scripts;  // in the order of the file
  std::string instructions;
};

// One item of the front matter's script list: its keys and values in the order first written
// (a repeated key replaces the earlier value in place).
using ScriptItem = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kMaxDescriptionChars = 1024;
inline constexpr std::size_t kMaxInstructionChars = 100000;
inline constexpr std::size_t kMaxScripts = 20;
inline constexpr std::size_t kMaxScriptCommandChars = 1000;
inline constexpr std::size_t kMaxScriptDescriptionChars = 1000;

// The text of SKILL.md as a SkillDoc, or the sentence naming the first fault. The name is the one
// the front matter gives, or `expected_name` when it gives none (or an empty one); whether the
// two agree is for the caller to judge.
Result<SkillDoc> parse_skill_md(std::string_view text, std::string_view expected_name);

// The scripts of the front matter's items, checked in order, or the sentence naming the first
// fault.
Result<std::vector<SkillScript>> parse_scripts(const std::vector<ScriptItem>& items);

// A block value ('|' keeps line feeds, '>' folds lines into one with blanks) and where reading
// goes on after it.
struct BlockValue {
  std::string text;
  std::size_t next_line = 0;
};

// The block value that follows the line `key_line` of `lines`: the later lines that are blank or
// indented deeper than `parent_indent`, each trimmed, joined with a line feed when `raw` begins
// with '|' and with a blank when it begins with '>', the whole trimmed.
BlockValue read_block_scalar(const std::vector<std::string_view>& lines, std::size_t key_line,
                             std::size_t parent_indent, std::string_view raw);

// A front-matter value that is not a block: plain, in single quotes ('' for one quote) or one
// JSON string literal in double quotes.
Result<std::string> parse_scalar(std::string_view raw);

// The script-name rule "^[a-z][a-z0-9_]{0,39}$" over the whole name.
bool is_script_name(std::string_view name);

}  // namespace orvanta::skills
