// The arguments a program was started with, as UTF-8 text, its own name first.
#pragma once

#include <string>
#include <vector>

namespace orvanta::shell {

// POSIX: `argv` as it is. Windows: the UTF-16 command line taken apart by the system's rules
// (`argv` there holds the ANSI code page's reading of it, which loses what that page cannot hold).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace orvanta::shell
