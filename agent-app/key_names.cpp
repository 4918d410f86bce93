#include "key_names.hpp"

#include "screen/screen_actions.hpp"

namespace orvanta::shell {

std::optional<std::size_t> named_key_index(std::string_view name) {
  for (std::size_t i = 0; i < screen::kKeyNames.size(); ++i) {
    if (screen::kKeyNames[i] == name) return i;
  }
  return std::nullopt;
}

std::optional<char> key_name_character(std::string_view name) {
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 0x20 &&
      static_cast<unsigned char>(name[0]) < 0x7F) {
    return name[0];
  }
  return std::nullopt;
}

std::optional<std::string_view> key_name_of_control_character(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r': return "enter";
    case U'\t': return "tab";
    case U'\b': return "backspace";
    case U'\x1b': return "escape";
    case U'\x7f': return "delete";
    default: return std::nullopt;
  }
}

}  // namespace orvanta::shell
