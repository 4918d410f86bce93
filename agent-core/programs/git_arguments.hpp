// git's command line as git reads it: its own options first (-C, -c, --git-dir, ...), then the
// subcommand and that subcommand's arguments, whose long options git also accepts abbreviated
// and whose short ones it accepts combined.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::programs {

// The arguments git reads for a program of this (untrimmed, lower-case) stem: git's own, and
// git-NAME's with NAME first, since git runs the subcommand its program is named after. None
// for other programs.
std::optional<std::vector<std::string>> git_arguments(std::string_view stem,
                                                      const std::vector<std::string>& args);

// A command that git would run from its arguments: a -c or --config-env setting of a key that
// holds a command or renames one (aliases, core.sshCommand, core.pager, filters, helpers, ...),
// --exec-path, a subcommand that runs commands (filter-branch, submodule foreach, bisect run),
// a command-carrying option (--upload-pack, --exec, rebase -x, ...), or such a key set with
// git config or clone --config.
bool git_runs_commands(const std::vector<std::string>& args);

// The refused push, clean and reset forms found past git's own options: push with a force,
// mirror, delete or prune switch (abbreviated, combined or with a value), a + refspec or one with
// an empty source; clean; reset with --hard (or an abbreviation of it).
bool git_throws_work_away(const std::vector<std::string>& args);

// A push refspec with an empty source (:main, :refs/tags/v1) deletes that ref on the remote, as
// --delete does; a lone ':' pushes the matching branches.
bool deletes_remote_ref(std::string_view refspec);

// The setting (KEY or KEY=VALUE) names a key whose value git runs, or whose section renames
// subcommands.
bool config_key_runs_commands(std::string_view setting);

}  // namespace orvanta::programs
