#include "dev/dev_shell.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "base/text_cuts.hpp"
#include "dev/call_args.hpp"
#include "dev/dev_paths.hpp"
#include "platform/command_line.hpp"

namespace orvanta::dev {
namespace {

using json::Json;

constexpr std::array<std::string_view, 3> kCmdArgs = {"/d", "/s", "/c"};
constexpr std::array<std::string_view, 3> kPwshArgs = {"-NoProfile", "-NonInteractive", "-Command"};
constexpr std::array<std::string_view, 5> kPowerShellArgs = {"-NoProfile", "-NonInteractive",
                                                             "-ExecutionPolicy", "Bypass", "-Command"};

struct ShellRow {
  std::string_view name;
  ShellChoice choice;
};

// The shells, by the names a call may give.
const std::array<ShellRow, 4> kShells = {{
    {"cmd", {"cmd", kCmdArgs, true}},
    {"pwsh", {"pwsh", kPwshArgs, false}},
    {"powershell", {"powershell", kPowerShellArgs, false}},
    {"", {"powershell", kPowerShellArgs, false}},
}};

Result<std::chrono::seconds> read_timeout(const Json& args) {
  const auto member = args.is_object() ? args.find("timeout_secs") : args.end();
  if (!args.is_object() || member == args.end() || member->is_null()) {
    return std::chrono::seconds(kDefaultShellTimeoutSecs);
  }
  const std::optional<std::uint64_t> secs = whole_number_arg(args, "timeout_secs");
  if (!secs || *secs < 1 || *secs > kMaxShellTimeoutSecs) {
    return fail("'timeout_secs' is 1 to " + std::to_string(kMaxShellTimeoutSecs) +
                ": run a longer command in the background.");
  }
  return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*secs));
}

std::vector<std::string> texts_of(std::span<const std::string_view> views) {
  return {views.begin(), views.end()};
}

// cmd takes its command raw; the PowerShells get it quoted like every other argument.
platform::LastArgument last_argument_of(const ShellChoice& shell) {
  return shell.raw ? platform::LastArgument::RawInQuotes : platform::LastArgument::Quoted;
}

}  // namespace

Result<ShellChoice> choose_shell(std::string_view name) {
  for (const ShellRow& row : kShells) {
    if (row.name == name) return row.choice;
  }
  std::string refusal = "'";
  refusal += name;
  refusal += "' is not a shell here: powershell, pwsh or cmd.";
  return fail(std::move(refusal));
}

Result<DevShellArgs> parse_dev_shell_args(const Json& args, std::string_view home) {
  DevShellArgs parsed;
  parsed.command = json::string_member(args, "command").value_or("");
  if (text::trim(parsed.command).empty() || text::char_count(parsed.command) > kMaxCommandChars) {
    return fail("Give the 'command' to run: 1 to " + std::to_string(kMaxCommandChars) + " characters.");
  }
  ASSIGN_OR_RETURN(parsed.cwd, resolve_dev_folder(home, json::string_member(args, "cwd").value_or("")));
  ASSIGN_OR_RETURN(parsed.timeout, read_timeout(args));
  parsed.shell = text::to_lower(text::trim(json::string_member(args, "shell").value_or("")));
  TRY(choose_shell(parsed.shell));
  parsed.background = true_arg(args, "background");
  return parsed;
}

platform::ChildSpec build_shell_command(std::string_view program_file, const ShellChoice& shell,
                                        const DevShellArgs& args) {
  platform::ChildSpec spec{std::string(program_file), texts_of(shell.leading_args), args.cwd};
  spec.args.push_back(args.command);
  spec.last_argument = last_argument_of(shell);
  return spec;
}

std::string windows_shell_command_line(std::string_view program_file, const ShellChoice& shell,
                                       std::string_view command) {
  std::vector<std::string> args = texts_of(shell.leading_args);
  args.emplace_back(command);
  return platform::windows_command_line(program_file, args, last_argument_of(shell));
}

Json shell_result_json(std::int32_t exit_code, std::string_view standard_output,
                       std::string_view standard_error) {
  Json result = Json::object();
  result["exit_code"] = exit_code;
  result["stdout"] = text::cut_output(standard_output, kShellOutputChars);
  result["stderr"] = text::cut_output(standard_error, kShellOutputChars);
  return result;
}

}  // namespace orvanta::dev
