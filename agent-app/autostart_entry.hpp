// Start at sign-in on a desktop of the XDG kind: the autostart entry orvanta-agent.desktop.
#pragma once

#include <optional>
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

}  // namespace orvanta::shell
