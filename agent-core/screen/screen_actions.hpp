// Reading one screen action from a call's arguments, and the sentence that reports it done. The
// AI gives every coordinate in pixels of the screenshot it last saw; they are mapped back onto
// the screen here, so every sentence speaks of screen pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "screen/screen_backend.hpp"

namespace orvanta::screen {

// The named keys, in the order the refusal lists them; a single letter, digit or one of
// ` - = [ ] \ ; ' , . / names the key of that character.
inline constexpr std::array<std::string_view, 33> kKeyNames = {
    "ctrl",     "alt",      "shift",       "win",  "enter", "tab",   "escape", "backspace", "delete",
    "insert",   "space",    "up",          "down", "left",  "right", "home",   "end",       "pageup",
    "pagedown", "capslock", "printscreen", "f1",   "f2",    "f3",    "f4",     "f5",        "f6",
    "f7",       "f8",       "f9",          "f10",  "f11",   "f12"};

inline constexpr std::size_t kMaxKeys = 5;
inline constexpr std::size_t kMaxTypedChars = 2000;
inline constexpr std::int64_t kMaxScrollNotches = 20;
inline constexpr std::int64_t kDefaultScrollNotches = 3;

// The action that `args` names, its coordinates mapped onto a screen of width x height; or the
// sentence of the first argument that is missing or wrong (nothing has been done then).
Result<ScreenAction> parse_screen_action(const json::Json& args, std::uint32_t width, std::uint32_t height);

// The argument `name` of `args` as a whole picture pixel: a JSON number v with 0 <= v < limit,
// rounded half away from zero (so it may equal `limit`). `picture_width` and `picture_height`
// name the screenshot's size in the refusal.
Result<std::int64_t> read_coordinate(const json::Json& args, std::string_view name, std::uint32_t limit,
                                     std::uint32_t picture_width, std::uint32_t picture_height);

// A picture pixel along one side mapped onto the screen: the screen pixel under the picture
// pixel's centre, at most screen_side - 1.
std::int32_t screen_coordinate(std::int64_t picture_pixel, std::uint32_t screen_side,
                               std::uint32_t picture_side);

// The `keys` text ("ctrl+s") as canonical key names in the caller's order, or the refusal.
Result<std::vector<std::string>> parse_keys(std::string_view keys);

// One piece of a `keys` text as its canonical name: trimmed, lower-cased, aliases such as esc
// or cmd resolved; nothing when it names no key here.
std::optional<std::string> parse_key_name(std::string_view piece);

// The sentence that reports a done action, in screen pixels.
std::string describe_screen_action(const ScreenAction& action);

}  // namespace orvanta::screen
