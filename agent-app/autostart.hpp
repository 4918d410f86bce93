// Start at sign-in. On Windows: the string value "Orvanta Agent" of the current user's Run key
// (run_key.hpp holds its rules). Elsewhere: an XDG autostart entry, orvanta-agent.desktop in the
// autostart folder of the account's configuration folder (autostart_entry.hpp), found through
// `env`; the Run key does not depend on the environment.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "startup_paths.hpp"

namespace orvanta::shell {

// The two sentences of a failure, each followed by the system's text.
inline constexpr std::string_view kAutostartOnFailure = "Start at sign-in could not be turned on: ";
inline constexpr std::string_view kAutostartOffFailure = "Start at sign-in could not be turned off: ";

// On exactly when the Run value exists and can be read as text, or the entry exists as a file
// that can be read as UTF-8 text.
bool autostart_enabled(const EnvLookup& env);

// Writes the value or the entry for the running program (replacing an older one) or removes it.
// Fails only with "Start at sign-in could not be turned on: {}" or "... could not be turned
// off: {}". Turning off when it counts as off succeeds without touching anything.
Status<> apply_autostart(const EnvLookup& env, bool on);

// The full path of the running program's file, or the system's error text.
Result<std::string> running_program_path();

}  // namespace orvanta::shell
