#include "key_symbols.hpp"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace orvanta::shell {

namespace {

struct NamedKey {
  std::string_view name;
  std::uint32_t symbol;
};

constexpr NamedKey kNamedKeys[] = {
    {"ctrl", XK_Control_L},
    {"alt", XK_Alt_L},
    {"shift", XK_Shift_L},
    {"win", XK_Super_L},
    {"enter", XK_Return},
    {"tab", XK_Tab},
    {"escape", XK_Escape},
    {"backspace", XK_BackSpace},
    {"delete", XK_Delete},
    {"insert", XK_Insert},
    {"space", XK_space},
    {"up", XK_Up},
    {"down", XK_Down},
    {"left", XK_Left},
    {"right", XK_Right},
    {"home", XK_Home},
    {"end", XK_End},
    {"pageup", XK_Prior},
    {"pagedown", XK_Next},
    {"capslock", XK_Caps_Lock},
    {"printscreen", XK_Print},
    {"f1", XK_F1},
    {"f2", XK_F2},
    {"f3", XK_F3},
    {"f4", XK_F4},
    {"f5", XK_F5},
    {"f6", XK_F6},
    {"f7", XK_F7},
    {"f8", XK_F8},
    {"f9", XK_F9},
    {"f10", XK_F10},
    {"f11", XK_F11},
    {"f12", XK_F12},
};

// Unicode characters beyond Latin-1 have key symbols of their own: the code point plus this.
constexpr std::uint32_t kUnicodeKeys = 0x01000000;

}  // namespace

std::uint32_t key_for_name(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) return key.symbol;
  }
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 0x20 &&
      static_cast<unsigned char>(name[0]) < 0x7F) {
    return static_cast<unsigned char>(name[0]);  // the Latin-1 key symbols are the characters
  }
  return 0;
}

std::uint32_t key_for_character(char32_t c) {
  switch (c) {
    case U'\n':
    case U'\r': return XK_Return;
    case U'\t': return XK_Tab;
    case U'\b': return XK_BackSpace;
    case U'\x1b': return XK_Escape;
    case U'\x7f': return XK_Delete;
    default: break;
  }
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint32_t>(c);
  return kUnicodeKeys + static_cast<std::uint32_t>(c);
}

}  // namespace orvanta::shell
