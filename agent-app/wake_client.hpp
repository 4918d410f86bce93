// The waking start: a start that found the instance lock taken asks the running instance, through
// the port and token of its `wake` file, to bring its main window forward.
#pragma once

#include <string>

namespace orvanta::shell {

// True only when a running instance answered "ok" to the token of the state folder's `wake`
// file; every failure on the way (no file, a bad line, no answer in time) gives false.
bool wake_running_instance(const std::string& state_dir);

}  // namespace orvanta::shell
