// The command line a Windows program receives: Windows hands a process one line of text, which
// the C runtime of the program splits back into its argument list. Pure logic, on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::platform {

// How the last argument goes onto the line.
enum class LastArgument {
  Quoted,       // like every other argument
  RawInQuotes,  // inside one pair of double quotes, nothing escaped (cmd /s /c reads it so)
};

// The command line for this program and argument list, by the C runtime's parsing rules: the
// program in double quotes; each argument after one blank, quoted when empty or holding a blank
// or a tab, with backslashes doubled where they come before a double quote (escaped with a
// backslash) or before the closing quote.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                 LastArgument last = LastArgument::Quoted);

}  // namespace orvanta::platform
