// The guard in front of running any program the AI chooses: it refuses shells and script hosts,
// disk, backup and start-up tools, tools that change the system's settings, delete files or shut
// the PC down, code handed inline to an interpreter, and the robocopy and git arguments that
// delete or move files or throw work away. It judges the program file that resolution found,
// by its file name, never the word the AI typed. It keeps the AI from the obvious ways to run
// any command; it is no sandbox: a shell copied to a new name, a script file handed to an
// interpreter, or a Makefile or git configuration written first all run code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::programs {

// None when the program may run with these arguments; otherwise the refusal sentence for the
// cloud, naming the program and the reason. Judges by this host's rules every name the file
// goes by: its own, the target of each link on the way and its canonical path, since a link to a
// shell runs the shell.
std::optional<std::string> guard_any_program(std::string_view program_file,
                                             const std::vector<std::string>& args);

}  // namespace orvanta::programs

namespace orvanta::programs {

// The names the guard compares, derived from a program file's path.
struct GuardNames {
  std::string file_name;     // after the last separator, lower-cased by the full Unicode rules
  std::string stem;          // before the file name's last point (all of it without one)
  std::string trimmed_stem;  // the stem without its trailing ASCII digits and points
};

// How one platform's paths name a program file and how closely its guard reads arguments.
struct GuardFlavor {
  std::string_view separators;  // the characters that end a path's folders
  // Arguments are read as each program reads them: an interpreter's combined and attached
  // switches, and the table of this host's programs that carry commands in their arguments
  // (shells beside the common list, launchers, sed, tar, ssh, find, git, ...). Off: switches
  // are compared with whole arguments.
  bool reads_arguments = false;
};

// '\' and '/'; exactly the common lists, whole arguments.
const GuardFlavor& windows_guard();
// '/'; the common lists, then this host's command carriers, arguments read as their programs
// read them.
const GuardFlavor& posix_guard();

GuardNames guard_names(const GuardFlavor& flavor, std::string_view program_file);

std::optional<std::string> guard_any_program(const GuardFlavor& flavor, std::string_view program_file,
                                             const std::vector<std::string>& args);

// The reason of the robocopy and git argument rules for this (untrimmed) stem, or none.
std::optional<std::string_view> refused_arguments(std::string_view stem,
                                                  const std::vector<std::string>& args);

// Some argument equals some word, ASCII letters compared without regard to case.
bool any_arg_in(const std::vector<std::string>& args, const std::vector<std::string_view>& words);

}  // namespace orvanta::programs
