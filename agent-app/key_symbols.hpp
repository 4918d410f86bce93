// The X key symbols of the screen tools' key names and of typed characters.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvanta::shell {

// The key of a canonical key name (ctrl, enter, f5, a single letter, digit or punctuation mark):
// Control, Alt, Shift and the Windows (Super) key of the left side, the named keys, or the key of
// that character. 0 for a name that is none of these.
std::uint32_t key_for_name(std::string_view name);

// The key symbol that types `c`: Return for a line break, Tab, BackSpace, Escape and Delete for
// their control characters, Latin-1 characters as themselves, every other character as its
// Unicode key symbol.
std::uint32_t key_for_character(char32_t c);

}  // namespace orvanta::shell
