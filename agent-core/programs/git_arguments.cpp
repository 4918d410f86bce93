#include "programs/git_arguments.hpp"

#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "programs/command_arguments.hpp"

namespace orvanta::programs {
namespace {

template <typename List>
bool contains(const List& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// git's own options that take the next argument as their value.
// clang-format off
constexpr std::array<std::string_view, 9> kValueOptions = {
    "-C", "-c", "--git-dir", "--work-tree", "--namespace", "--super-prefix", "--config-env", "--attr-source",
    "--shallow-file"};
// clang-format on

// What git reads before and at its subcommand.
struct GitLine {
  std::vector<std::string_view> settings;  // the values of -c and --config-env
  std::string subcommand;                  // lower case; empty when there is none
  std::vector<std::string_view> rest;      // the subcommand's own arguments
};

GitLine read_git_line(const std::vector<std::string>& args) {
  GitLine line;
  std::size_t at = 0;
  for (; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (!arg.starts_with('-')) break;
    if (arg.starts_with("--config-env=")) {
      line.settings.push_back(arg.substr(13));
    } else if (contains(kValueOptions, arg)) {
      const bool setting = arg == "-c" || arg == "--config-env";
      if (setting && at + 1 < args.size()) line.settings.push_back(args[at + 1]);
      ++at;
    }
  }
  if (at < args.size()) {
    line.subcommand = text::to_lower(args[at]);
    line.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
  }
  return line;
}

// Options whose value is a command, in whichever subcommand has them.
constexpr std::array<LongOption, 11> kCommandOptions = {{
    {"upload-pack"},
    {"receive-pack"},
    {"exec"},
    {"extcmd"},
    {"open-files-in-pager"},
    {"httpd"},
    {"smtp-server"},
    {"to-cmd", 4},
    {"cc-cmd", 4},
    {"header-cmd"},
    {"sendmail-cmd"},
}};

// Short switches whose value is a command, by subcommand.
struct CommandLetter {
  std::string_view subcommand;
  char letter;
};
constexpr std::array<CommandLetter, 6> kCommandLetters = {{
    {"rebase", 'x'},
    {"difftool", 'x'},
    {"clone", 'u'},
    {"ls-remote", 'u'},
    {"grep", 'O'},
    {"instaweb", 'd'},
}};

// Subcommands that run a command given to them, after the word that makes them do so (none:
// always).
struct CommandSubcommand {
  std::string_view subcommand;
  std::string_view word;
};
constexpr std::array<CommandSubcommand, 3> kCommandSubcommands = {{
    {"filter-branch", ""},
    {"submodule", "foreach"},
    {"bisect", "run"},
}};

// The last part of a key whose value is a command git runs (or a program, a hook folder, an
// included file of more keys, or the switch that lets the ext:: transport run commands).
constexpr std::array<std::string_view, 25> kCommandKeyNames = {
    "allow",     "askpass",  "browser", "clean",       "driver",     "editor",          "external",
    "fsmonitor", "gitproxy", "helper",  "hookspath",   "httpd",      "packobjectshook", "pager",
    "path",      "process",  "program", "receivepack", "smtpserver", "smudge",          "templatedir",
    "textconv",  "tunnel",   "update",  "uploadpack",
};

bool runs_from_subcommand(const GitLine& line) {
  for (const CommandSubcommand& entry : kCommandSubcommands) {
    if (line.subcommand != entry.subcommand) continue;
    if (entry.word.empty() || contains(line.rest, entry.word)) return true;
  }
  for (const CommandLetter& entry : kCommandLetters) {
    if (line.subcommand != entry.subcommand) continue;
    const bool given = std::any_of(line.rest.begin(), line.rest.end(), [&entry](std::string_view arg) {
      return is_switch_group(arg) && arg.find(entry.letter, 1) != std::string_view::npos;
    });
    if (given) return true;
  }
  return std::any_of(line.rest.begin(), line.rest.end(), [](std::string_view arg) {
    return std::any_of(kCommandOptions.begin(), kCommandOptions.end(),
                       [arg](const LongOption& option) { return names_option(arg, option); });
  });
}

// Keys set by the subcommand itself: every word of git config, the values of clone's --config.
bool sets_command_key(const GitLine& line) {
  if (line.subcommand == "config") {
    return std::any_of(line.rest.begin(), line.rest.end(), config_key_runs_commands);
  }
  if (line.subcommand != "clone") return false;
  for (std::size_t at = 0; at < line.rest.size(); ++at) {
    const std::string_view arg = line.rest[at];
    std::optional<std::string_view> setting = option_value(line.rest, at, {"config"});
    const std::size_t letter = is_switch_group(arg) ? arg.find('c', 1) : std::string_view::npos;
    if (!setting && letter != std::string_view::npos) {
      // -c takes the rest of its group, or else the next argument.
      if (letter + 1 < arg.size()) {
        setting = arg.substr(letter + 1);
      } else if (at + 1 < line.rest.size()) {
        setting = line.rest[at + 1];
      }
    }
    if (setting && config_key_runs_commands(*setting)) return true;
  }
  return false;
}

}  // namespace

bool deletes_remote_ref(std::string_view refspec) { return refspec.size() > 1 && refspec.starts_with(':'); }

std::optional<std::vector<std::string>> git_arguments(std::string_view stem,
                                                      const std::vector<std::string>& args) {
  if (stem == "git") return args;
  if (!stem.starts_with("git-") || stem.size() == 4) return std::nullopt;
  std::vector<std::string> read{std::string(stem.substr(4))};
  read.insert(read.end(), args.begin(), args.end());
  return read;
}

bool config_key_runs_commands(std::string_view setting) {
  const std::string key = ascii::to_lower(setting.substr(0, setting.find('=')));
  const std::string_view whole = key;
  const std::string_view section = whole.substr(0, whole.find('.'));
  const std::size_t last_point = whole.rfind('.');
  const std::string_view name = last_point == std::string_view::npos ? whole : whole.substr(last_point + 1);
  // Aliases run "!commands" and rename subcommands past the argument rules; pager.CMD is a command.
  if (section == "alias" || section == "pager") return true;
  if (contains(kCommandKeyNames, name)) return true;
  return name.ends_with("cmd") || name.ends_with("command");
}

bool git_runs_commands(const std::vector<std::string>& args) {
  const bool exec_path = std::any_of(args.begin(), args.end(),
                                     [](const std::string& arg) { return arg.starts_with("--exec-path"); });
  if (exec_path) return true;
  const GitLine line = read_git_line(args);
  if (std::any_of(line.settings.begin(), line.settings.end(), config_key_runs_commands)) return true;
  return runs_from_subcommand(line) || sets_command_key(line);
}

bool git_throws_work_away(const std::vector<std::string>& args) {
  const GitLine line = read_git_line(args);
  if (line.subcommand == "clean") return true;
  if (line.subcommand == "reset") {
    return std::any_of(line.rest.begin(), line.rest.end(),
                       [](std::string_view arg) { return names_option(arg, {"hard"}); });
  }
  if (line.subcommand != "push") return false;
  // --prune deletes the remote branches that have no local counterpart.
  constexpr std::array<LongOption, 5> kForced = {
      {{"force"}, {"force-with-lease"}, {"mirror"}, {"delete"}, {"prune"}}};
  for (const std::string_view arg : line.rest) {
    if (arg.starts_with('+') || deletes_remote_ref(arg)) return true;
    for (const LongOption& option : kForced) {
      if (names_option(arg, option)) return true;
    }
    if (!is_switch_group(arg)) continue;
    // push's short switches combine; -o takes the rest as a push option.
    const std::string_view letters = arg.substr(1);
    if (letters.substr(0, letters.find('o')).find_first_of("fd") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace orvanta::programs
