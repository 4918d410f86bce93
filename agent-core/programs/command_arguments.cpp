#include "programs/command_arguments.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.hpp"
#include "programs/git_arguments.hpp"
#include "programs/sed_script.hpp"

namespace orvanta::programs {
namespace {

template <typename List>
bool contains(const List& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool has(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_identifier_char(char c) { return ascii::is_letter(c) || is_digit(c) || c == '_' || c == '$'; }

std::string_view trim_leading_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

// A group's letters (without its '-') hold one of `letters` before one of `stops`, whose value
// is the rest of the group.
bool group_holds(std::string_view group, std::string_view letters, std::string_view stops) {
  for (const char letter : group) {
    if (has(letters, letter)) return true;
    if (has(stops, letter)) return false;
  }
  return false;
}

bool carrying_option(std::string_view arg, const std::vector<std::string>& args, std::size_t at,
                     const CarryingArguments::Option& entry) {
  if (!names_option(arg, entry.option)) return false;
  if (entry.value_holds.empty()) return true;
  const std::optional<std::string_view> value = option_value(args, at, entry.option);
  return value && value->find(entry.value_holds) != std::string_view::npos;
}

// awk's program text: the first operand, unless -f names a program file.
bool awk_program_text(std::string_view, const std::vector<std::string>& args) {
  return awk_reads_program_text(args);
}

// ssh: the -o settings that name a command ssh runs on this PC, and a command for the other
// end. Options stand before the destination and, read again, between it and the command.
constexpr std::string_view kSshValueLetters = "bceilmopBDEFIJLOPQRSwW";
constexpr std::array<std::string_view, 5> kSshCommandKeys = {
    "proxycommand", "localcommand", "permitlocalcommand", "knownhostscommand", "remotecommand"};

// "Keyword=value" or "Keyword value", the keyword compared without regard to case.
bool ssh_setting_runs_commands(std::string_view setting) {
  setting = trim_leading_blanks(setting);
  const std::string_view key = setting.substr(0, setting.find_first_of(" \t="));
  return contains(kSshCommandKeys, ascii::to_lower(key));
}

bool ssh_runs_commands(std::string_view, const std::vector<std::string>& args) {
  bool options = true;
  bool destination = false;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && arg.size() > 1 && arg[0] == '-') {
      for (std::size_t i = 1; i < arg.size(); ++i) {
        if (!has(kSshValueLetters, arg[i])) continue;
        std::string_view value;
        if (i + 1 < arg.size()) {
          value = arg.substr(i + 1);
        } else if (at + 1 < args.size()) {
          value = args[++at];
        }
        if (arg[i] == 'o' && ssh_setting_runs_commands(value)) return true;
        break;
      }
      continue;
    }
    if (destination) return true;  // the first word of a command for the other end
    destination = true;
  }
  return false;
}

// vim, vi, ex and their kin: -c and -S in a group (up to -V, which takes the rest), --cmd and the
// --remote forms that send keys or expressions, and +COMMAND (a bare + or +LINE only moves the
// cursor). vim compares its long options without regard to case.
bool vim_runs_commands(std::string_view, const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](std::string_view arg) {
    if (arg.starts_with('+')) {
      const std::string_view rest = arg.substr(1);
      return !std::all_of(rest.begin(), rest.end(), is_digit);
    }
    if (arg.starts_with("--")) {
      const std::string name = ascii::to_lower(arg.substr(2));
      return name.starts_with("cmd") || name.starts_with("remote-send") || name.starts_with("remote-expr");
    }
    return is_switch_group(arg) && group_holds(arg.substr(1), "cS", "V");
  });
}

// zip: -TT (also inside a group of short switches) or --unzip-command names the command that
// tests the archive.
bool zip_runs_commands(std::string_view, const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](std::string_view arg) {
    if (is_switch_group(arg)) return arg.find("TT") != std::string_view::npos;
    return names_option(arg, {"unzip-command"});
  });
}

// make's variable assignments on the command line: a != assignment runs its value through the
// shell, a reference or function ($(shell ...)) is expanded, shell syntax reaches the recipes that
// use the variable, and SHELL, .SHELLFLAGS and MAKEFLAGS change how recipes run or add options.
constexpr std::string_view kRecipeSyntax = "$;|&`<>()\n\r";
constexpr std::array<std::string_view, 5> kMakeRunningVariables = {"SHELL", ".SHELLFLAGS", "MAKESHELL",
                                                                   "MAKEFLAGS", "MFLAGS"};

bool make_assignment_runs_commands(std::string_view, const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](std::string_view arg) {
    const std::size_t equals = arg.find('=');
    if (arg.starts_with('-') || equals == std::string_view::npos) return false;
    std::string_view name = arg.substr(0, equals);
    if (name.ends_with('!')) return true;
    while (!name.empty() && (has(":?+", name.back()) || is_blank(name.back()))) name.remove_suffix(1);
    name = trim_leading_blanks(name);
    return contains(kMakeRunningVariables, name) ||
           arg.substr(equals + 1).find_first_of(kRecipeSyntax) != std::string_view::npos;
  });
}

// sqlite3's dot commands that run a command or load a library (matched by any beginning of their
// name, as the shell matches them), the ones that read from or write to "|command", and the SQL
// functions that start an editor of the caller's choosing or load a library.
constexpr std::array<std::string_view, 3> kSqliteRunningDots = {"shell", "system", "load"};
constexpr std::array<std::string_view, 5> kSqlitePipingDots = {"once", "output", "import", "read", "excel"};
constexpr std::array<std::string_view, 2> kSqliteRunningFunctions = {"edit", "load_extension"};

bool begins_one_of(std::string_view word, const auto& names) {
  return !word.empty() && std::any_of(names.begin(), names.end(),
                                      [word](std::string_view name) { return name.starts_with(word); });
}

// The function's name stands as a word of its own (perhaps quoted) and a '(' follows it, past
// blanks and comments.
bool calls_function(std::string_view sql, std::string_view function) {
  const std::string lowered = ascii::to_lower(sql);
  for (std::size_t at = lowered.find(function); at != std::string::npos;
       at = lowered.find(function, at + 1)) {
    if (at > 0 && is_identifier_char(lowered[at - 1])) continue;
    std::size_t next = at + function.size();
    while (next < lowered.size()) {
      if (is_blank(lowered[next]) || has("\"]`'", lowered[next])) {
        ++next;
      } else if (lowered.compare(next, 2, "/*") == 0) {
        const std::size_t close = lowered.find("*/", next + 2);
        next = close == std::string::npos ? lowered.size() : close + 2;
      } else {
        break;
      }
    }
    if (next < lowered.size() && lowered[next] == '(') return true;
  }
  return false;
}

bool sqlite_runs_commands(std::string_view, const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](std::string_view arg) {
    const std::string_view text = trim_leading_blanks(arg);
    if (text.starts_with('.')) {
      const std::string_view command = text.substr(1, text.find_first_of(" \t\n", 1) - 1);
      if (begins_one_of(command, kSqliteRunningDots)) return true;
      if (begins_one_of(command, kSqlitePipingDots) && text.find('|') != std::string_view::npos) return true;
    }
    return std::any_of(kSqliteRunningFunctions.begin(), kSqliteRunningFunctions.end(),
                       [text](std::string_view function) { return calls_function(text, function); });
  });
}

// cmake -E TOOL: the tools that run a command given to them, and the ones that delete files.
constexpr std::array<std::string_view, 3> kCmakeRunningTools = {"env", "time", "chdir"};
constexpr std::array<std::string_view, 3> kCmakeDeletingTools = {"rm", "remove", "remove_directory"};

std::optional<std::string_view> cmake_tool(const std::vector<std::string>& args) {
  const auto flag = std::find(args.begin(), args.end(), "-E");
  if (flag == args.end() || flag + 1 == args.end()) return std::nullopt;
  return *(flag + 1);
}

bool cmake_runs_commands(std::string_view, const std::vector<std::string>& args) {
  const std::optional<std::string_view> tool = cmake_tool(args);
  // Its internal tools (__run_co_compile and the like) run the commands they are given too.
  return tool && (contains(kCmakeRunningTools, *tool) || tool->starts_with("__"));
}

bool cmake_deletes_files(std::string_view, const std::vector<std::string>& args) {
  const std::optional<std::string_view> tool = cmake_tool(args);
  return tool && contains(kCmakeDeletingTools, *tool);
}

// The ways a row of the table below names what carries a command.
CarryingArguments read_by(CarrierReader reader) {
  CarryingArguments carrying;
  carrying.reader = reader;
  return carrying;
}

CarryingArguments words(std::vector<std::string_view> words) {
  CarryingArguments carrying;
  carrying.words = std::move(words);
  return carrying;
}

CarryingArguments switches(std::string_view letters, std::string_view value_letters, bool first_is_group,
                           std::vector<CarryingArguments::Option> long_options,
                           CarrierReader reader = nullptr) {
  CarryingArguments carrying;
  carrying.letters = letters;
  carrying.value_letters = value_letters;
  carrying.first_is_group = first_is_group;
  carrying.long_options = std::move(long_options);
  carrying.reader = reader;
  return carrying;
}

bool git_carries_commands(std::string_view stem, const std::vector<std::string>& args) {
  const std::optional<std::vector<std::string>> read = git_arguments(stem, args);
  return read && git_runs_commands(*read);
}

bool git_loses_work(std::string_view stem, const std::vector<std::string>& args) {
  const std::optional<std::vector<std::string>> read = git_arguments(stem, args);
  return read && git_throws_work_away(*read);
}

}  // namespace

bool is_switch_group(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-'; }

bool names_option(std::string_view arg, const LongOption& option) {
  if (!arg.starts_with("--") || arg.size() == 2) return false;
  std::string_view name = arg.substr(2);
  name = name.substr(0, name.find('='));
  return name.size() >= option.shortest && option.name.starts_with(name);
}

bool name_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;  // the last '*' met, and where its run of characters ends
  std::size_t star_end = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_end = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_end;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool carries_command(const CarryingArguments& carrying, std::string_view stem,
                     const std::vector<std::string>& args) {
  const bool has_parts = !carrying.letters.empty() || !carrying.long_options.empty() ||
                         !carrying.words.empty() || carrying.reader != nullptr;
  if (!has_parts) return true;
  bool options = true;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (contains(carrying.words, arg)) return true;
    if (!options) continue;
    if (arg == "--") {
      options = false;
      continue;
    }
    if (!carrying.letters.empty()) {
      if (is_switch_group(arg) && group_holds(arg.substr(1), carrying.letters, carrying.value_letters)) {
        return true;
      }
      // An old-style group takes the values of its letters from the arguments after it, so
      // every letter counts.
      if (carrying.first_is_group && at == 0 && !arg.starts_with('-') &&
          group_holds(arg, carrying.letters, "")) {
        return true;
      }
    }
    for (const CarryingArguments::Option& entry : carrying.long_options) {
      if (carrying_option(arg, args, at, entry)) return true;
    }
  }
  return carrying.reader != nullptr && carrying.reader(stem, args);
}

const std::vector<CommandCarrier>& host_command_carriers() {
  using enum Carried;
  // clang-format off
  static const std::vector<CommandCarrier> rows = {
      // Shells that the common list leaves out; each would run any command.
      {{"ash", "busybox", "csh", "dash", "ksh", "mksh", "rbash", "tcsh"}, shell_command, {}},
      // The program loader runs the program it is given, as a launcher does.
      {{"ld.so", "ld.so.*", "ld-*.so*", "ld64.so*", "ld-musl*"}, shell_command, {}},
      // Launchers: each runs the program its arguments name, a shell as readily as any other.
      {{"bwrap", "capsh", "chroot", "chrt", "dbus-run-session", "doas", "env", "flock", "gdb", "ionice",
        "ltrace", "newgrp", "nice", "nohup", "nsenter", "pkexec", "prlimit", "run0", "runuser", "screen",
        "script", "scriptlive", "setarch", "setpriv", "setsid", "sg", "ssh-agent", "start-stop-daemon",
        "stdbuf", "strace", "su", "sudo", "systemd-run", "taskset", "time", "timeout", "tmux", "unshare",
        "watch", "xargs"}, shell_command, {}},
      // This host's own names for deleting or emptying a file.
      {{"unlink", "truncate"}, deletion, {}},
      {{"sed", "gsed"}, shell_command, read_by(sed_runs_commands)},
      {{"tar", "gtar", "bsdtar"}, shell_command,
       switches("IF", "bCfgHKLNTVX", true,
                {{{"use-compress-program"}, ""}, {{"to-command"}, ""}, {{"info-script"}, ""},
                 {{"new-volume-script"}, ""}, {{"rsh-command"}, ""}, {{"rmt-command"}, ""},
                 {{"checkpoint-action", 11}, "exec"}})},
      {{"zip"}, shell_command, read_by(zip_runs_commands)},
      {{"ssh"}, shell_command, read_by(ssh_runs_commands)},
      {{"vim", "vi", "ex", "view", "rvim", "rview", "vimdiff", "gvim", "gview", "gvimdiff", "evim", "eview",
        "nvim"}, shell_command, read_by(vim_runs_commands)},
      {{"make", "gmake"}, shell_command,
       switches("E", "CfIoWjlO", false, {{{"eval"}, ""}}, make_assignment_runs_commands)},
      {{"split", "gsplit"}, shell_command, switches("", "", false, {{{"filter"}, ""}})},
      {{"sqlite3", "sqlite"}, shell_command, read_by(sqlite_runs_commands)},
      {{"*gcc*", "*g++*", "cc", "c++", "cpp", "*gfortran*"}, shell_command, words({"-wrapper", "--wrapper"})},
      {{"cmake"}, shell_command, read_by(cmake_runs_commands)},
      {{"cmake"}, deletion, read_by(cmake_deletes_files)},
      {{"find", "gfind"}, inline_code, words({"-exec", "-execdir", "-ok", "-okdir"})},
      {{"find", "gfind"}, deletion, words({"-delete", "-fprint", "-fprint0", "-fprintf", "-fls"})},
      {{"awk", "gawk", "mawk", "nawk", "original-awk"}, inline_code, read_by(awk_program_text)},
      {{"git", "git-*"}, inline_code, read_by(git_carries_commands)},
      {{"git", "git-*"}, lost_work, read_by(git_loses_work)},
  };
  // clang-format on
  return rows;
}

bool awk_reads_program_text(const std::vector<std::string>& args) {
  bool program_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") return !program_file && i + 1 < args.size();
    if (arg == "-f") {
      program_file = true;
      ++i;  // the file
      continue;
    }
    if (arg.starts_with("-f")) {
      program_file = true;  // -fFILE
      continue;
    }
    if (arg == "-F" || arg == "-v") {
      ++i;  // the field separator or the assignment, which every awk takes as a value
      continue;
    }
    if (arg.starts_with("-F") || arg.starts_with("-v")) continue;
    // gawk's program text beside a file: -e TEXT (also inside a group) and --source.
    if (arg.starts_with("--source")) return true;
    if (is_switch_group(arg) && arg.find('e') != arg.npos) return true;
    // Another switch; one that takes a value leaves that value to count as an operand.
    if (arg.size() > 1 && arg[0] == '-') continue;
    if (!program_file) return true;  // the first operand is the program text
  }
  return false;
}

}  // namespace orvanta::programs
