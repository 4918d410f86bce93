// The developer shell's own rules: which shells there are, how a dev_shell call's arguments are
// read, what the started process looks like (and the command line Windows gives it), and the
// result of a finished command. Starting and waiting live with the call, beside the job table.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/child_process.hpp"

namespace orvanta::dev {

inline constexpr std::size_t kMaxCommandChars = 20000;
inline constexpr std::uint64_t kMaxShellTimeoutSecs = 220;
inline constexpr std::uint64_t kDefaultShellTimeoutSecs = 120;
// The most characters of each output stream that a result shows (the head is kept).
inline constexpr std::size_t kShellOutputChars = 30000;
// The most bytes of each output stream kept while a foreground command runs; the rest is read
// and dropped. A character takes at most four bytes, so the first kShellOutputChars + 1
// characters always lie inside the kept bytes: every result is the same as with the whole
// output, while a command that floods its output cannot exhaust the agent's memory.
inline constexpr std::size_t kShellOutputKeepBytes = 4 * (kShellOutputChars + 1);

// What a shell name stands for.
struct ShellChoice {
  std::string_view program;  // cmd, pwsh or powershell: found on the program search path
  std::span<const std::string_view> leading_args;
  // cmd takes its command raw: wrapped in one pair of double quotes, nothing escaped.
  bool raw = false;
};

// The accepted arguments of one dev_shell call.
struct DevShellArgs {
  std::string command;                                     // exactly as sent, blanks at its ends included
  std::string cwd;                                         // an existing folder
  std::string shell;                                       // trimmed and lower-cased; empty means PowerShell
  std::chrono::seconds timeout{kDefaultShellTimeoutSecs};  // the foreground's limit
  bool background = false;
};

// The shell of that name (trimmed and lower-cased already; empty is PowerShell), or
// "'{}' is not a shell here: powershell, pwsh or cmd.".
Result<ShellChoice> choose_shell(std::string_view name);

// Reads `command`, `cwd` (blank: `home`; else taken from `home`, and an existing folder),
// `timeout_secs`, `shell` and `background`, in that order, stopping at the first refusal.
Result<DevShellArgs> parse_dev_shell_args(const json::Json& args, std::string_view home);

// The process to start: the shell's program file, its leading arguments and the command as one
// more argument, in the working folder `cwd`.
platform::ChildSpec build_shell_command(std::string_view program_file, const ShellChoice& shell,
                                        const DevShellArgs& args);

// The command line that Windows hands the shell for the same command: PowerShell gets the command
// quoted by the C runtime rules, so that it receives it unchanged; cmd gets it raw inside one pair
// of double quotes after /d /s /c, so that it runs the command exactly as typed.
std::string windows_shell_command_line(std::string_view program_file, const ShellChoice& shell,
                                       std::string_view command);

// {"exit_code", "stdout", "stderr"}: each output decoded as UTF-8 (invalid sequences become
// U+FFFD), beyond 30000 characters its first 30000, a line feed and "…[cut at 30000 characters]".
json::Json shell_result_json(std::int32_t exit_code, std::string_view standard_output,
                             std::string_view standard_error);

}  // namespace orvanta::dev
