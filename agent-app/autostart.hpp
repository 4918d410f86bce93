// Start at sign-in on this desktop: an XDG autostart entry, orvanta-agent.desktop in the
// autostart folder of the account's configuration folder, that starts this program's file.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "startup_paths.hpp"

namespace orvanta::shell {

inline constexpr std::string_view kAutostartFileName = "orvanta-agent.desktop";

// $XDG_CONFIG_HOME/autostart/orvanta-agent.desktop when XDG_CONFIG_HOME is an absolute path,
// else ~/.config/autostart/orvanta-agent.desktop; nothing without a home folder.
std::optional<std::string> autostart_entry_path(const EnvLookup& env);

// The entry's text for the program at `program_path`, or why that path cannot be written in an
// entry (a line break or another control character in it, or text that is not UTF-8).
Result<std::string> autostart_entry_text(std::string_view program_path);

// On exactly when the entry exists as a file that can be read as UTF-8 text.
bool autostart_enabled(const EnvLookup& env);

// Writes the entry for the running program (replacing an older one) or removes it. Fails only
// with "Start at sign-in could not be turned on: {}" or "... could not be turned off: {}".
// Turning off when it counts as off succeeds without touching anything.
Status<> apply_autostart(const EnvLookup& env, bool on);

// The full path of the running program's file, or the system's error text.
Result<std::string> running_program_path();

}  // namespace orvanta::shell
