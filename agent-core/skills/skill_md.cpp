/*
 * Parses the text of a SKILL.md into a SkillDoc or fails with one sentence. parse_skill_md cleans
 * the text into a local string, cuts it into lines and finds the two fences; read_front_matter
 * takes the lines between them, and the lines after them become the instructions. The lines are
 * views into that local string, so what is returned is copied into strings of its own. Script
 * items are gathered unchecked and judged afterwards by parse_scripts, so a syntax fault is
 * reported before a script's fault, and that before a fault in the name, description or
 * instructions.
 */
#include "skills/skill_md.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "base/json.hpp"
#include "base/text.hpp"
#include "skills/skill_listing.hpp"
#include "skills/skill_scripts.hpp"

namespace orvanta::skills {
namespace {

constexpr std::string_view kFence = "---";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

const std::string kNoFrontMatter =
    "SKILL.md starts with a line '---', then 'name:' and 'description:', then another '---'.";
const std::string kSkillNameRule =
    "a skill's name starts with a lowercase letter and holds only lowercase letters, digits, '-' or '_' (40 "
    "at "
    "most)";

std::string unreadable_line(std::string_view trimmed_line) {
  return "The line " + text::in_quotes(trimmed_line) + " of SKILL.md could not be read.";
}

// The text without Unicode white space at its end.
std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  // An empty view need not point into text, and the subtraction below needs both pointers in the
  // same buffer.
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// Only white space after the dashes is forgiven: "--- " is a fence, " ---" is not, so an indented
// "---" inside a block value does not close the front matter.
bool is_fence(std::string_view line) { return trim_end(line) == kFence; }

// Blanks (U+0020) at the start of the line; a tab ends the indentation.
std::size_t indentation(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && line[count] == ' ') ++count;
  return count;
}

bool is_blank(std::string_view line) { return text::trim(line).empty(); }

// The text without BOM, with CR LF turned into LF.
std::string normalised(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The result holds at least one line, which parse_skill_md relies on when it takes lines.front():
// "" gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string joined(const std::vector<std::string_view>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

struct KeyValue {
  std::string_view key;
  std::string_view raw;
};

// The text split at its first ':' into a trimmed key and a trimmed raw value.
std::optional<KeyValue> split_key_value(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return KeyValue{text::trim(line.substr(0, colon)), text::trim(line.substr(colon + 1))};
}

bool is_block_start(std::string_view raw) {
  return !raw.empty() && (raw.front() == '|' || raw.front() == '>');
}

// A value read from the front matter, and the line where reading goes on.
struct ReadValue {
  std::string text;
  std::size_t next_line;
};

// The returned next_line is greater than `line` on both paths, which keeps the loop in
// read_front_matter moving forward.
Result<ReadValue> read_value(const std::vector<std::string_view>& lines, std::size_t line,
                             std::size_t parent_indent, std::string_view raw) {
  if (is_block_start(raw)) {
    BlockValue block = read_block_scalar(lines, line, parent_indent, raw);
    return ReadValue{std::move(block.text), block.next_line};
  }
  ASSIGN_OR_RETURN(std::string scalar, parse_scalar(raw));
  return ReadValue{std::move(scalar), line + 1};
}

void store(ScriptItem& item, std::string_view key, std::string value) {
  for (auto& [existing_key, existing_value] : item) {
    if (existing_key == key) {
      existing_value = std::move(value);
      return;
    }
  }
  item.emplace_back(std::string(key), std::move(value));
}

// A missing key and an empty value both come back as ""; parse_scripts refuses that for a name or
// command and accepts it for a description.
std::string value_of(const ScriptItem& item, std::string_view key) {
  for (const auto& [existing_key, value] : item) {
    if (existing_key == key) return std::string(text::trim(value));
  }
  return {};
}

// What the front matter says.
struct FrontMatter {
  std::string name;
  std::string description;
  std::vector<ScriptItem> items;
};

// Indentation decides what a line is: unindented lines are top-level keys, indented ones matter
// only below "scripts". Block lines are consumed by read_value, so a '#' inside a block is text,
// not a comment.
Result<FrontMatter> read_front_matter(const std::vector<std::string_view>& lines) {
  FrontMatter front;
  bool in_script_list = false;
  std::size_t line = 0;
  while (line < lines.size()) {
    const std::string_view trimmed = text::trim(lines[line]);
    if (trimmed.empty() || trimmed.front() == '#') {
      ++line;
      continue;
    }
    const std::size_t indent = indentation(lines[line]);
    if (indent == 0) {
      const std::optional<KeyValue> entry = split_key_value(trimmed);
      if (!entry) return fail(unreadable_line(trimmed));
      // Values of unknown keys are read too, since a block below one has to be stepped over; a
      // malformed quoted value therefore fails there as well.
      ASSIGN_OR_RETURN(ReadValue value, read_value(lines, line, 0, entry->raw));
      // Set anew at each top-level key, so the next key ends the script list.
      in_script_list = entry->key == "scripts";
      if (entry->key == "name") front.name = std::move(value.text);
      if (entry->key == "description") front.description = std::move(value.text);
      line = value.next_line;
      continue;
    }
    // Indented lines below other keys are passed over unchecked, so a plain value ends with its
    // own line.
    if (!in_script_list) {
      ++line;
      continue;
    }
    std::string_view item_line = trimmed;
    // "- name: x" opens an item and holds its first key; a lone "-" opens one whose keys follow on
    // later lines.
    if (trimmed == "-" || trimmed.substr(0, 2) == "- ") {
      front.items.emplace_back();
      item_line = text::trim(trimmed.substr(1));
      if (item_line.empty()) {
        ++line;
        continue;
      }
    }
    if (front.items.empty()) return fail(unreadable_line(trimmed));
    const std::optional<KeyValue> entry = split_key_value(item_line);
    if (!entry) return fail(unreadable_line(trimmed));
    ASSIGN_OR_RETURN(ReadValue value, read_value(lines, line, indent, entry->raw));
    store(front.items.back(), entry->key, std::move(value.text));
    line = value.next_line;
  }
  return front;
}

// A '|' block of two lines fails here because of its line feed, while the same lines under '>'
// pass, being joined with a blank.
bool is_valid_description(std::string_view description) {
  return !text::trim(description).empty() && text::char_count(description) <= kMaxDescriptionChars &&
         description.find('\n') == std::string_view::npos;
}

}  // namespace

bool is_script_name(std::string_view name) {
  // Compiled once, at the first call. FullMatch needs the whole name to match, so the pattern has
  // no anchors; one letter plus up to 39 more characters makes 40.
  static const RE2 pattern("[a-z][a-z0-9_]{0,39}");
  return RE2::FullMatch(name, pattern);
}

BlockValue read_block_scalar(const std::vector<std::string_view>& lines, std::size_t key_line,
                             std::size_t parent_indent, std::string_view raw) {
  std::vector<std::string_view> pieces;
  std::size_t line = key_line + 1;
  for (; line < lines.size(); ++line) {
    // Blank lines never end a block, whatever their indentation. With parent_indent 2, a line
    // indented by 3 belongs to the block and one indented by 2 ends it.
    if (!is_blank(lines[line]) && indentation(lines[line]) <= parent_indent) break;
    pieces.push_back(text::trim(lines[line]));
  }
  const std::string_view separator = !raw.empty() && raw.front() == '>' ? " " : "\n";
  return BlockValue{std::string(text::trim(joined(pieces, separator))), line};
}

Result<std::string> parse_scalar(std::string_view raw) {
  const std::string_view value = text::trim(raw);
  if (value.empty()) return std::string();
  // The size check keeps a lone quote from serving as both ends. A value that only opens with a
  // single quote, like 'tis, falls through and is returned as plain text.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    const std::string_view inner = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
  }
  // Unlike a single quote, an opening double quote commits the value to being one whole JSON
  // literal, so text after the closing quote is an error.
  if (value.front() == '"') {
    json::Reader reader(value);
    Result<std::string> literal = reader.read_string();
    if (!literal || !reader.finish()) return fail("The value " + std::string(value) + " could not be read.");
    return std::move(*literal);
  }
  return std::string(value);
}

Result<std::vector<SkillScript>> parse_scripts(const std::vector<ScriptItem>& items) {
  if (items.size() > kMaxScripts) {
    return fail("A skill has at most " + std::to_string(kMaxScripts) + " scripts.");
  }
  std::vector<SkillScript> scripts;
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SkillScript script{value_of(items[i], "name"), value_of(items[i], "command"),
                       value_of(items[i], "description")};
    // Checked first because the later messages quote the name; this one gives the position
    // instead, counted from 1.
    if (!is_script_name(script.name)) {
      return fail("Script " + std::to_string(i + 1) +
                  ": its name is lowercase letters, digits and _, starting with a letter (up to 40).");
    }
    const std::string name = text::in_quotes(script.name);
    if (script.command.empty() || text::char_count(script.command) > kMaxScriptCommandChars) {
      return fail("Script " + name + ": give the command that runs it, like 'python3 scripts/" + script.name +
                  ".py'.");
    }
    // Only whether the split succeeds matters here; the words are dropped.
    if (!split_command_line(script.command)) {
      return fail("Script " + name + ": a quote in its command is not closed.");
    }
    if (text::char_count(script.description) > kMaxScriptDescriptionChars) {
      return fail("Script " + name + ": the description is at most " +
                  std::to_string(kMaxScriptDescriptionChars) + " characters.");
    }
    // insert copies the name, so it has to come before the move below.
    if (!names.insert(script.name).second) return fail("Two scripts are named " + name + ".");
    scripts.push_back(std::move(script));
  }
  return scripts;
}

Result<SkillDoc> parse_skill_md(std::string_view text, std::string_view expected_name) {
  const std::string content = normalised(text);
  const std::vector<std::string_view> lines = split_lines(content);
  if (!is_fence(lines.front())) return fail(kNoFrontMatter);
  // The first fence after the opening one closes the front matter; further "---" lines stay in the
  // instructions.
  const auto closing = std::find_if(lines.begin() + 1, lines.end(), is_fence);
  if (closing == lines.end()) return fail(kNoFrontMatter);

  ASSIGN_OR_RETURN(FrontMatter front,
                   read_front_matter(std::vector<std::string_view>(lines.begin() + 1, closing)));
  ASSIGN_OR_RETURN(std::vector<SkillScript> scripts, parse_scripts(front.items));

  SkillDoc doc;
  doc.name = front.name.empty() ? std::string(expected_name) : std::move(front.name);
  doc.description = std::move(front.description);
  doc.scripts = std::move(scripts);
  doc.instructions =
      std::string(text::trim(joined(std::vector<std::string_view>(closing + 1, lines.end()), "\n")));

  const std::string name = text::in_quotes(doc.name);
  // An expected_name used as the fallback has to pass the same rule.
  if (!is_skill_name(doc.name)) return fail(name + ": " + kSkillNameRule + ".");
  if (!is_valid_description(doc.description)) {
    return fail(name + ": describe what it is for and when to use it, on one line of 1 to " +
                std::to_string(kMaxDescriptionChars) + " characters.");
  }
  if (text::char_count(doc.instructions) > kMaxInstructionChars) {
    return fail(name + ": the instructions are at most " + std::to_string(kMaxInstructionChars) +
                " characters.");
  }
  return doc;
}

}  // namespace orvanta::skills
