#include "programs/program_tools.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include <re2/re2.h>

#include "base/text.hpp"
#include "platform/host_fs.hpp"
#include "programs/program_resolution.hpp"

namespace orvanta::programs {

using state::Approved;
using state::ArgPart;
using state::State;

namespace {

constexpr std::size_t kMaxTextChars = 1000;  // descriptions, commands and literal values
constexpr std::size_t kMaxArgs = 30;

std::string trimmed_member(const json::Json& object, const char* key) {
  return std::string(text::trim(json::text_member(object, key)));
}

bool is_program_name(std::string_view name) { return RE2::FullMatch(name, program_name_regex()); }

// Trimmed text of 1 to 1000 characters.
bool is_required_text(std::string_view trimmed) {
  return !trimmed.empty() && text::char_count(trimmed) <= kMaxTextChars;
}

bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool needs_quotes(std::string_view word) {
  if (word.empty()) return true;
  std::size_t pos = 0;
  while (pos < word.size()) {
    const char32_t c = text::next_char(word, pos);
    if (is_control_char(c) || text::is_unicode_space(c) || c == '"' || c == '\'' || c == '<' || c == '>') {
      return true;
    }
  }
  return false;
}

// The word as a JSON string literal: backslash and double quote escaped, characters below U+0020
// by their short escape or \u00xx, every other character as it is.
std::string json_quoted(std::string_view word) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char ch : word) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\b': quoted += "\\b"; break;
      case '\t': quoted += "\\t"; break;
      case '\n': quoted += "\\n"; break;
      case '\f': quoted += "\\f"; break;
      case '\r': quoted += "\\r"; break;
      default:
        if (byte < 0x20) {
          quoted += "\\u00";
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 0x0F];
        } else {
          quoted += ch;
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace

const re2::RE2& program_name_regex() {
  static const RE2 pattern("[a-z][a-z0-9_]{0,39}");
  return pattern;
}

std::string_view standing_text(Standing standing) {
  switch (standing) {
    case Standing::Approved: return "approved";
    case Standing::Waiting: return "waiting";
    case Standing::Changed: return "changed";
    case Standing::MissingProgram: return "missing-program";
  }
  return "waiting";
}

Result<ToolArg> parse_arg_part(const json::Json& element) {
  if (!element.is_object()) return fail("An argument part is not an object.");
  if (element.contains("param")) {
    std::string name = trimmed_member(element, "param");
    if (!is_program_name(name)) return fail("A blank's name does not fit the name rule.");
    std::string description = trimmed_member(element, "description");
    if (text::char_count(description) > kMaxTextChars) return fail("A blank's description is too long.");
    return ToolArg{ToolArg::Kind::Blank, std::move(name), std::move(description)};
  }
  const auto value = element.find("value");
  if (value == element.end() || !value->is_string()) return fail("An argument part has no text value.");
  std::string literal = value->get<std::string>();
  if (text::char_count(literal) > kMaxTextChars) return fail("An argument value is too long.");
  return ToolArg{ToolArg::Kind::Literal, std::move(literal), {}};
}

bool find_duplicate_blank(const std::vector<std::string>& sorted_names) {
  return std::adjacent_find(sorted_names.begin(), sorted_names.end()) != sorted_names.end();
}

Result<ProgramTool> parse_program_tool(const json::Json& entry) {
  if (!entry.is_object()) return fail("The offer is not an object.");
  ProgramTool tool;
  tool.name = trimmed_member(entry, "name");
  if (!is_program_name(tool.name)) return fail("The name does not fit the name rule.");
  tool.description = trimmed_member(entry, "description");
  if (!is_required_text(tool.description)) return fail("The description is empty or too long.");
  tool.command = trimmed_member(entry, "command");
  if (!is_required_text(tool.command)) return fail("The command is empty or too long.");

  const auto args = entry.find("args");
  if (args != entry.end()) {
    if (!args->is_array() || args->size() > kMaxArgs)
      return fail("The args are not a list of at most 30 parts.");
    for (const json::Json& element : *args) {
      ASSIGN_OR_RETURN(ToolArg part, parse_arg_part(element));
      tool.args.push_back(std::move(part));
    }
  }

  std::vector<std::string> blank_names;
  for (const ToolArg& arg : tool.args) {
    if (arg.kind == ToolArg::Kind::Blank) blank_names.push_back(arg.text);
  }
  std::sort(blank_names.begin(), blank_names.end());
  if (find_duplicate_blank(blank_names)) return fail("Two blanks have the same name.");
  return tool;
}

std::vector<ProgramTool> program_tools(const std::vector<json::Json>& offers) {
  std::vector<ProgramTool> tools;
  std::unordered_set<std::string> names;
  const std::size_t count = std::min(offers.size(), kMaxProgramOffers);
  for (std::size_t i = 0; i < count; ++i) {
    Result<ProgramTool> tool = parse_program_tool(offers[i]);
    if (!tool || !names.insert(tool->name).second) continue;
    tools.push_back(std::move(*tool));
  }
  return tools;
}

namespace {
// The validated tools of one offer list, as kept with it.
struct ValidTools {
  std::vector<ProgramTool> tools;
};
}  // namespace

const std::vector<ProgramTool>& program_tools(const state::OfferList& offers) {
  return offers
      .derived<ValidTools>(
          [](const std::vector<json::Json>& items) { return ValidTools{program_tools(items)}; })
      .tools;
}

std::vector<ArgPart> arg_parts(const std::vector<ToolArg>& args) {
  std::vector<ArgPart> parts;
  parts.reserve(args.size());
  for (const ToolArg& arg : args) {
    const auto kind = arg.kind == ToolArg::Kind::Blank ? ArgPart::Kind::Param : ArgPart::Kind::Value;
    parts.push_back(ArgPart{kind, arg.text});
  }
  return parts;
}

bool approval_matches(const Approved& approval, const ProgramTool& tool) {
  if (approval.name != tool.name || approval.command != tool.command) return false;
  const std::vector<ArgPart> parts = arg_parts(tool.args);
  return std::equal(approval.args.begin(), approval.args.end(), parts.begin(), parts.end(),
                    [](const ArgPart& x, const ArgPart& y) { return x.kind == y.kind && x.text == y.text; });
}

Result<std::vector<std::string>> fill_blanks(const std::vector<ArgPart>& parts, const json::Json& values) {
  std::vector<std::string> texts;
  texts.reserve(parts.size());
  for (const ArgPart& part : parts) {
    if (part.kind == ArgPart::Kind::Value) {
      texts.push_back(part.text);
      continue;
    }
    const json::Json* value = nullptr;
    if (values.is_object()) {
      const auto found = values.find(part.text);
      if (found != values.end()) value = &*found;
    }
    if (value == nullptr || value->is_null()) return fail("Fill in '" + part.text + "'.");
    texts.push_back(value->is_string() ? value->get<std::string>() : json::compact(*value));
  }
  return texts;
}

std::string quote_for_display(std::string_view word) {
  return needs_quotes(word) ? json_quoted(word) : std::string(word);
}

std::string display_command_line(const ProgramTool& tool) {
  std::string line = quote_for_display(tool.command);
  for (const ToolArg& arg : tool.args) {
    line += ' ';
    line += arg.kind == ToolArg::Kind::Blank ? "<" + arg.text + ">" : quote_for_display(arg.text);
  }
  return line;
}

std::vector<ProgramStatus> program_status_entries(const std::vector<ProgramTool>& tools, const State& state,
                                                  const std::optional<std::string>& search_path,
                                                  platform::FileChecks* checks) {
  platform::FileChecks own_checks;
  platform::FileChecks& files = checks != nullptr ? *checks : own_checks;
  std::vector<ProgramStatus> entries;
  entries.reserve(tools.size());
  for (const ProgramTool& tool : tools) {
    ProgramStatus entry{tool.name, tool.description, display_command_line(tool), Standing::Waiting,
                        std::nullopt};
    const auto approval =
        std::find_if(state.approved.begin(), state.approved.end(),
                     [&tool](const Approved& approved) { return approved.name == tool.name; });
    std::optional<std::string> path;
    if (approval != state.approved.end() && approval_matches(*approval, tool)) {
      entry.status = files.is_regular_file(approval->path) ? Standing::Approved : Standing::MissingProgram;
      path = approval->path;
    } else {
      if (approval != state.approved.end()) entry.status = Standing::Changed;
      path = resolve_program(tool.command, search_path);
    }
    if (path) entry.path = text::decode_utf8_lossy(*path);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace orvanta::programs
