// The single-instance step of start-up: the first instance for a state folder takes its lock; a
// later start wakes the running instance and ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "instance_lock.hpp"

namespace orvanta::shell {

inline constexpr int kStartFailure = 101;
inline constexpr std::string_view kAlreadyRunning = "Orvanta Agent is already running.";

// How a start that is not the first ends: its exit code and the line it writes to the standard
// error stream, if any.
struct StartEnds {
  int exit_code = 0;
  std::optional<std::string> message;
};

// The lock for this start; or, when another instance holds it, the end of a waking start: code 0,
// with "Orvanta Agent is already running." when no running instance answered the wake; or, when
// the lock could not be tried at all (a state folder that cannot be made), code 101 and why.
std::variant<InstanceLock, StartEnds> start_single_instance(const std::string& state_dir);

}  // namespace orvanta::shell
