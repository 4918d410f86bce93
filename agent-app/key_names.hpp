// The canonical key names of the screen tools as each system's key table reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvanta::shell {

// Where `name` stands among screen::kKeyNames (each system keeps its table of named keys in that
// order), or nothing for a name outside them.
std::optional<std::size_t> named_key_index(std::string_view name);

// The character a one-character key name stands for (a printable ASCII character other than
// the space), or nothing.
std::optional<char> key_name_character(std::string_view name);

// The named key a typed control character stands for, as on a keyboard: enter for a line break
// or carriage return, tab, backspace, escape and delete; nothing for any other character.
std::optional<std::string_view> key_name_of_control_character(char32_t c);

}  // namespace orvanta::shell
