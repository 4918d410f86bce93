// The device name the agent reports: COMPUTERNAME when it holds a usable name, else the host's
// own name (on POSIX; Windows gives none), else "PC".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::shell {

inline constexpr std::string_view kFallbackDeviceName = "PC";

// The first candidate that is valid UTF-8 and not blank once trimmed, kept untrimmed; else "PC".
std::string decide_device_name(const std::optional<std::string>& computer_name,
                               const std::optional<std::string>& host_name);

// This machine's host name, when the system gives one; nothing on Windows, where COMPUTERNAME
// is the name.
std::optional<std::string> host_name();

}  // namespace orvanta::shell
