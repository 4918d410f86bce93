// A skill script's command line: its words, the file inside the skill's folder that its first
// word names, and the program file that runs it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "skills/skill_md.hpp"

namespace orvanta::skills {

// The words of a command line: white space (Unicode White_Space) separates them; a single or
// double quote opens a quoted part that the same quote closes, joined to the text around it; there
// is no escape character, and a pair of quotes with nothing between gives an empty word. None when
// a quote is left open.
std::optional<std::vector<std::string>> split_command_line(std::string_view command);

// The command's first word when it contains '/', every leading "./" removed; none when the
// command cannot be split, has no words, or its first word has no '/'.
std::optional<std::string> script_program_path(std::string_view command);

// The script_program_path of every script that has one.
std::set<std::string> script_program_paths(const std::vector<SkillScript>& scripts);

// The canonical path of the file that `relative_path` names inside `skill_folder`, or the
// sentence to report: the path must be relative with plain names only (read with both '/' and
// '\' as separators), must lead to something, and must stay inside the folder once every link is
// resolved.
Result<std::string> resolve_in_skill_folder(std::string_view skill_folder, std::string_view relative_path);

// The program file for a script command's first word, or the sentence to report. A word with '/'
// names a program file inside the skill's folder; any other word is looked up along the program
// search path like any program.
Result<std::string> resolve_script_program(std::string_view skill_folder, std::string_view word,
                                           const std::optional<std::string>& search_path);

}  // namespace orvanta::skills
