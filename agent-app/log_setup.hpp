// Where the program's events go: to the standard error stream when it is a terminal, else to
// `agent.log` in the state folder, emptied at each start; nowhere when that file cannot be made.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::shell {

inline constexpr std::string_view kLogFileName = "agent.log";

// Installs the process-wide log sink as above.
void setup_logging(const std::string& state_dir);

// Pushes what the log file holds to the disk (nothing to do for a terminal or without a log).
void flush_log();

// The system's part: whether the standard error stream is a terminal (on Windows a console, or
// the pipe of an MSYS or Cygwin terminal).
bool error_stream_is_terminal();

}  // namespace orvanta::shell
