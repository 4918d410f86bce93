// Program tools as the cloud offers them: reading the offers, filling blanks, the command line
// shown in the window, and each tool's standing for the window's status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/file_checks.hpp"
#include "state/state.hpp"

namespace re2 {
class RE2;
}

namespace orvanta::programs {

// One part of an offered tool's argument list: a literal, or a blank with its description.
struct ToolArg {
  enum class Kind { Literal, Blank };
  Kind kind = Kind::Literal;
  std::string text;         // the literal's text, or the blank's name
  std::string description;  // a blank's description (empty for literals)
};

// How many program offers are kept from one answer.
inline constexpr std::size_t kMaxProgramOffers = 20;

struct ProgramTool {
  std::string name;
  std::string description;
  std::string command;
  std::vector<ToolArg> args;
};

// An offered program's or skill's standing in the window.
enum class Standing { Approved, Waiting, Changed, MissingProgram };
std::string_view standing_text(Standing standing);  // "approved", "waiting", "changed", "missing-program"

// The window's status record of one offered program tool.
struct ProgramStatus {
  std::string name;
  std::string description;
  std::string command_line;
  Standing status = Standing::Waiting;
  std::optional<std::string> path;
};

// The valid tools among the first 20 entries, in order; a repeated name keeps its first entry.
std::vector<ProgramTool> program_tools(const std::vector<json::Json>& offers);
// The same for the State's offers, worked out once per list and kept with it: valid while the
// list lives and is not changed.
const std::vector<ProgramTool>& program_tools(const state::OfferList& offers);
Result<ProgramTool> parse_program_tool(const json::Json& entry);

// One element of an offer's `args`: a blank (it has a `param` member) or a literal `value`.
Result<ToolArg> parse_arg_part(const json::Json& element);

// True when two neighbours of the sorted blank names are equal.
bool find_duplicate_blank(const std::vector<std::string>& sorted_names);

// The rule of tool names and blank names, "[a-z][a-z0-9_]{0,39}", for whole-text matches; built
// once, on first use.
const re2::RE2& program_name_regex();

// The approval form of a tool's argument list (blank descriptions dropped).
std::vector<state::ArgPart> arg_parts(const std::vector<ToolArg>& args);

// True when the approval was made for exactly this tool's name, command and argument parts.
bool approval_matches(const state::Approved& approval, const ProgramTool& tool);

// The argument texts of an approval filled from a call's `values`, or "Fill in '{}'.".
Result<std::vector<std::string>> fill_blanks(const std::vector<state::ArgPart>& parts,
                                             const json::Json& values);

// The command line shown in the window.
std::string display_command_line(const ProgramTool& tool);

// The word as it is, or as a JSON string when it is empty or holds white space, a control
// character, a quote of either kind, '<' or '>'.
std::string quote_for_display(std::string_view word);

// One ProgramStatus per tool, in the tools' order.
std::vector<ProgramStatus> program_status_entries(const std::vector<ProgramTool>& tools,
                                                  const state::State& state,
                                                  const std::optional<std::string>& search_path,
                                                  platform::FileChecks* checks = nullptr);

}  // namespace orvanta::programs
