// Running one program file directly, never through a shell: no input, both outputs captured,
// stopped when its time-out passes or when its caller gives up the wait; and the JSON result
// that a finished program's output becomes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/async.hpp"
#include "base/json.hpp"
#include "platform/child_process.hpp"
#include "platform/command_line.hpp"

namespace orvanta::programs {

// The most characters of each output that a result reports.
inline constexpr std::size_t kOutputCharLimit = 20000;

// The most bytes of each output kept in memory while a program runs; the rest is read and
// dropped. Far more than kOutputCharLimit characters can take, so every reported result is the
// same as if the output had been kept whole, while a program that floods its output cannot
// exhaust the agent's memory.
inline constexpr std::size_t kOutputKeepBytes = std::size_t{1} << 20;

// What one run is given.
struct RunSpec {
  std::chrono::milliseconds timeout{0};
  std::string program;  // the program file, used as it is given
  std::vector<std::string> args;
  std::string working_folder;
};

// What a finished program gives back: its exit code (-N when signal N killed it) and the first
// kOutputKeepBytes bytes of each output.
using ProgramOutput = platform::ChildOutput;

// The program could not be started, or waiting for it or reading its output went wrong: the
// system's error text.
struct RunFailure {
  std::string error;
};

// The time-out passed first and the program was stopped; nothing of its output is kept.
struct RunTimedOut {};

using RunOutcome = std::variant<ProgramOutput, RunFailure, RunTimedOut>;

// Starts the program and waits, under the time-out counted from the start of the wait, until it
// has ended and both outputs are read to their end. Aborting the awaiting task kills the program
// (not processes it started itself), and the run ends with the abort's exception.
async::Task<RunOutcome> run_program(RunSpec spec);

// The text reported for one output: decoded as UTF-8 (each maximal invalid sequence becomes
// U+FFFD) and, beyond 20000 characters, its first 20000, a line break and
// "…[cut at 20000 characters]".
std::string cut_output(std::string_view bytes);

// {"exit_code", "stdout", "stderr"} in that order, the outputs through cut_output.
json::Json run_result_json(const ProgramOutput& output);

// The command line a Windows program receives for this program and argument list (the C runtime's
// rules, platform/command_line.hpp).
using platform::windows_command_line;

}  // namespace orvanta::programs
