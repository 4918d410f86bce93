// The `wake` file of the state folder: one line of ASCII, the wake port in decimal, one blank and
// the wake token, through which a later start asks the running instance to show its window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::shell {

inline constexpr std::string_view kWakeFileName = "wake";
inline constexpr std::string_view kWakeAnswer = "ok";

struct WakeAddress {
  std::uint16_t port = 0;
  std::string token;
};

// The file's text: the port, one blank, the token; no line break.
std::string format_wake_line(std::uint16_t port, std::string_view token);

// Reads the file's text: trimmed of white space at both ends, split at the first blank into the
// port (decimal 0 to 65535, an optional leading '+') and the token (the rest, unchanged).
// Nothing when the text is not UTF-8, has no blank, nothing before it, or a port that fails.
std::optional<WakeAddress> parse_wake_line(std::string_view text);

}  // namespace orvanta::shell
