/*
 * Splits a script's command into words and finds the program file that its first word names.
 * script_program_path works on the text alone and gives a path in the form of the skill's listing,
 * while resolve_script_program works on the disk: a word without '/' goes to the search path, a
 * word with one goes through resolve_in_skill_folder. That function judges a path twice, first by
 * its spelling and then by the place where it ends once links are resolved.
 */
#include "skills/skill_scripts.hpp"

#include <algorithm>

#include "base/host_texts.hpp"
#include "base/text.hpp"
#include "platform/host_fs.hpp"
#include "platform/posix_paths.hpp"
#include "platform/windows_paths.hpp"
#include "programs/program_resolution.hpp"

namespace orvanta::skills {

using programs::explain_missing_program;
using programs::is_runnable_file;
using programs::resolve_program;

namespace {

// The pieces of a path inside the skill's folder, "." pieces left out; none when the path is not
// relative or has a piece other than a plain name or ".". The path is read by the stricter
// Windows rules ('/' and '\' both separate, drives and network prefixes are refused) on every
// host, so that a skill behaves the same wherever it is allowed.
std::optional<std::vector<std::string_view>> inner_pieces(std::string_view relative_path) {
  const platform::windows_path::PathParts parts = platform::windows_path::parse(relative_path);
  if (parts.kind != platform::windows_path::PrefixKind::None || parts.rooted) return std::nullopt;
  std::vector<std::string_view> pieces;
  for (const std::string_view name : parts.names) {
    // Refused even where it would stay inside, as in a/../b.
    if (name == "..") return std::nullopt;
    if (name != ".") pieces.push_back(name);
  }
  return pieces;
}

}  // namespace

// Quotes group without splitting, and there are no escapes: run "a b"c '' gives the words run, a
// bc and an empty one. An empty command gives an empty list, not none.
std::optional<std::vector<std::string>> split_command_line(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  // Marks that a quote was opened in this word, so that '' yields an empty word instead of
  // nothing.
  bool begun = false;
  char32_t open_quote = 0;  // the quote that is open, or 0
  std::size_t pos = 0;
  while (pos < command.size()) {
    const std::size_t start = pos;
    const char32_t c = text::next_char(command, pos);
    const std::string_view encoded = command.substr(start, pos - start);
    if (open_quote != 0) {
      if (c == open_quote) {
        open_quote = 0;
      } else {
        word += encoded;
      }
    } else if (c == '"' || c == '\'') {
      open_quote = c;
      begun = true;
    } else if (text::is_unicode_space(c)) {
      if (begun || !word.empty()) {
        words.push_back(std::move(word));
        // The moved-from string has an unspecified value, so it is cleared before reuse.
        word.clear();
        begun = false;
      }
    } else {
      word += encoded;
    }
  }
  if (open_quote != 0) return std::nullopt;
  if (begun || !word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> script_program_path(std::string_view command) {
  const std::optional<std::vector<std::string>> words = split_command_line(command);
  if (!words || words->empty()) return std::nullopt;
  std::string_view first = words->front();
  // A word without '/' is a program for the search path, not a file of the skill. The test comes
  // before the stripping, since "./run.sh" has its only slash in the prefix and becomes "run.sh".
  if (first.find('/') == std::string_view::npos) return std::nullopt;
  while (first.substr(0, 2) == "./") first.remove_prefix(2);
  return std::string(first);
}

std::set<std::string> script_program_paths(const std::vector<SkillScript>& scripts) {
  std::set<std::string> paths;
  for (const SkillScript& script : scripts) {
    if (std::optional<std::string> path = script_program_path(script.command)) paths.insert(std::move(*path));
  }
  return paths;
}

Result<std::string> resolve_in_skill_folder(std::string_view skill_folder, std::string_view relative_path) {
  const std::optional<std::vector<std::string_view>> pieces = inner_pieces(relative_path);
  if (!pieces) return fail(text::in_quotes(relative_path) + " is not a path inside the skill's folder.");

  // Made canonical as well, because the target is compared with it below; a folder reached through
  // a link would otherwise not match its own files.
  const Result<std::string> folder = platform::canonical_path(skill_folder);
  if (!folder) return fail("The skill's folder is not there.");

  std::string joined = *folder;
  for (const std::string_view piece : *pieces) joined = platform::join_path(joined, piece);
  Result<std::string> target = platform::canonical_path(joined);
  if (!target) return fail("There is no " + text::in_quotes(relative_path) + " in the skill's folder.");

  // A link inside the folder may lead anywhere; only where it ends counts.
  if (!platform::lies_within(*target, *folder))
    return fail(text::in_quotes(relative_path) + " leads outside the skill's folder.");
  return std::move(*target);
}

Result<std::string> resolve_script_program(std::string_view skill_folder, std::string_view word,
                                           const std::optional<std::string>& search_path) {
  if (word.find('/') == std::string_view::npos) {
    if (std::optional<std::string> program = resolve_program(word, search_path)) return std::move(*program);
    return fail(explain_missing_program(word, search_path));
  }
  Result<std::string> program = resolve_in_skill_folder(skill_folder, word);
  if (!program) return program;
  // A folder inside the skill's folder can pass the resolution above, so it is refused here.
  if (!platform::is_regular_file(*program))
    return fail("There is no " + text::in_quotes(word) + " in the skill's folder.");
  if (!is_runnable_file(*program)) {
    return fail(text::in_quotes(word) + std::string(kHostTexts.not_a_program_file) + std::string(word) + ".");
  }
  return program;
}

}  // namespace orvanta::skills
