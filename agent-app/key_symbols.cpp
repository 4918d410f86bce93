#include "key_symbols.hpp"

#include <iterator>

#include "key_names.hpp"
#include "screen/screen_actions.hpp"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace orvanta::shell {

namespace {

// The key symbols of the named keys, in the order of screen::kKeyNames.
constexpr std::uint32_t kNamedKeys[] = {
    XK_Control_L,  // ctrl
    XK_Alt_L,      // alt
    XK_Shift_L,    // shift
    XK_Super_L,    // win
    XK_Return,     // enter
    XK_Tab,        // tab
    XK_Escape,     // escape
    XK_BackSpace,  // backspace
    XK_Delete,     // delete
    XK_Insert,     // insert
    XK_space,      // space
    XK_Up,         // up
    XK_Down,       // down
    XK_Left,       // left
    XK_Right,      // right
    XK_Home,       // home
    XK_End,        // end
    XK_Prior,      // pageup
    XK_Next,       // pagedown
    XK_Caps_Lock,  // capslock
    XK_Print,      // printscreen
    XK_F1,         // f1
    XK_F2,         // f2
    XK_F3,         // f3
    XK_F4,         // f4
    XK_F5,         // f5
    XK_F6,         // f6
    XK_F7,         // f7
    XK_F8,         // f8
    XK_F9,         // f9
    XK_F10,        // f10
    XK_F11,        // f11
    XK_F12,        // f12
};
static_assert(std::size(kNamedKeys) == screen::kKeyNames.size());

// Unicode characters beyond Latin-1 have key symbols of their own: the code point plus this.
constexpr std::uint32_t kUnicodeKeys = 0x01000000;

}  // namespace

std::uint32_t key_for_name(std::string_view name) {
  if (const std::optional<std::size_t> named = named_key_index(name)) return kNamedKeys[*named];
  // The Latin-1 key symbols are the characters.
  if (const std::optional<char> c = key_name_character(name)) return static_cast<unsigned char>(*c);
  return 0;
}

std::uint32_t key_for_character(char32_t c) {
  if (const std::optional<std::string_view> named = key_name_of_control_character(c))
    return key_for_name(*named);
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint32_t>(c);
  return kUnicodeKeys + static_cast<std::uint32_t>(c);
}

}  // namespace orvanta::shell
