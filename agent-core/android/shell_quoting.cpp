#include "android/shell_quoting.hpp"

#include <algorithm>

namespace orvanta::android {

std::string shell_quote(std::string_view value) {
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

Result<std::string> quote_for_phone(std::string_view name, std::string_view value) {
  if (value.find('\0') != std::string_view::npos) {
    return fail("`" + std::string(name) + "` holds a NUL character, which the phone's shell cannot take.");
  }
  return shell_quote(value);
}

std::string quote_input_text(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '%') {
      escaped += "\\%";
    } else if (c == ' ') {
      escaped += "%s";
    } else {
      escaped += c;
    }
  }
  return shell_quote(escaped);
}

bool is_package_name(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
  });
  // A name has a dot, and something besides dots: a lone dot names nothing.
  return allowed && text.find('.') != std::string_view::npos &&
         text.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace orvanta::android
