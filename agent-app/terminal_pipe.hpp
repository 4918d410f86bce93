// The terminals of the MSYS and Cygwin kind on Windows: their programs see the terminal as a named
// pipe, named \msys-<key>-pty<N>-to-master (or -from-master, or either with -nat after it), or
// the same with "cygwin" in place of "msys".
#pragma once

#include <string_view>

namespace orvanta::shell {

// Whether `pipe_name` (the pipe's name as the file system gives it, UTF-8, with its leading
// backslash) is the pipe of such a terminal.
bool names_terminal_pipe(std::string_view pipe_name);

}  // namespace orvanta::shell
