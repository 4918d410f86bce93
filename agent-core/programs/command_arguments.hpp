// Programs that are no interpreters by name but run commands that their arguments carry: awk's
// program text, find's -exec family and git's configured commands. Each reader answers true when
// the program would run a command or code given in its arguments.
#pragma once

#include <string>
#include <vector>

namespace orvanta::programs {

// awk, gawk, mawk, nawk: the first operand is program text unless a program file is named with
// -f (the one form every awk reads); gawk's -e and --source add program text to a file too.
bool awk_reads_program_text(const std::vector<std::string>& args);

// find: -exec, -execdir, -ok or -okdir.
bool find_runs_commands(const std::vector<std::string>& args);

}  // namespace orvanta::programs
