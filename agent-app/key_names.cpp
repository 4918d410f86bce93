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

}  // namespace orvanta::shell
