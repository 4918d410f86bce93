// Starting a program from a descriptor of its file rather than by its name, for the child
// processes of child_process: the file run is the file opened, whatever later lies under its
// name.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace orvanta::platform {

// Starts the program open in `program` (read-only or path-only, close-on-exec) with the
// arguments `argv` (null-ended, argv[0] its name) and the agent's environment, as posix_spawn
// starts the others: `standard_input` (or the null device when -1), `standard_output` and
// `standard_error` as its standard three, in `working_folder` when given, in a session of its
// own with a clean signal state and no other descriptor of the agent. Every given descriptor
// lies above the standard three. The child's id, or the system's error (of the start itself,
// the working folder or the exec).
Result<int> spawn_program_file(int program, char* const argv[], int standard_input, int standard_output,
                               int standard_error, const std::optional<std::string>& working_folder);

}  // namespace orvanta::platform
