/*
 * Writes and parses the one line of text that carries the wake port and token from the running
 * instance to a later start.
 */
#include "wake_file.hpp"

#include "base/text.hpp"

namespace orvanta::shell {

std::string format_wake_line(std::uint16_t port, std::string_view token) {
  return std::to_string(port) + " " + std::string(token);
}

std::optional<WakeAddress> parse_wake_line(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  const std::string_view line = text::trim(text);
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  std::string_view digits = line.substr(0, blank);
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the sum never passes 655359 and cannot overflow: 65536 fails at
    // its fifth digit, where 6553 * 10 + 6 exceeds 65535.
    if (port > 65535) return std::nullopt;
  }
  return WakeAddress{static_cast<std::uint16_t>(port), std::string(line.substr(blank + 1))};
}

}  // namespace orvanta::shell
