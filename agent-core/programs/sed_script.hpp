// sed's command line as GNU sed reads it, and its script as GNU sed compiles it, to find the two
// ways a script runs a shell command: the e command and the e flag of the s command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::programs {

// The script that sed takes from its arguments (the -e and --expression texts, or else the first
// operand unless -f names a script file) runs a shell command. The stem is not looked at.
bool sed_runs_commands(std::string_view stem, const std::vector<std::string>& args);

// The script holds the e command or an s command with the e flag. A script that cannot be read
// to its end counts as one that does, so a doubt ends in a refusal.
bool sed_script_runs_commands(std::string_view script);

}  // namespace orvanta::programs
