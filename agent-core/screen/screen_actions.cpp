#include "screen/screen_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/text.hpp"
#include "screen/screenshot.hpp"

// GCC 12 reports the vector of a Key as maybe uninitialized wherever a ScreenAction holding
// another alternative is moved (its inlined variant move touches every alternative); a known
// false positive, silenced for this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orvanta::screen {

namespace {

using json::Json;
using text::in_quotes;

struct Alias {
  std::string_view from;
  std::string_view to;
};
constexpr Alias kKeyAliases[] = {
    {"esc", "escape"},  {"del", "delete"},  {"cmd", "win"},       {"meta", "win"},     {"super", "win"},
    {"windows", "win"}, {"pgup", "pageup"}, {"pgdn", "pagedown"}, {"return", "enter"}, {"control", "ctrl"},
};
constexpr std::string_view kKeyPunctuation = "`-=[]\\;',./";

const Json* member(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(name);
  return found == args.end() ? nullptr : &*found;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string key_name_list() {
  std::string out;
  for (const std::string_view name : kKeyNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The coordinates of `names`, in the order given, mapped onto the screen.
template <std::size_t N>
Result<std::array<std::int32_t, N>> read_point_args(const Json& args,
                                                    const std::array<std::string_view, N>& names,
                                                    ScreenSize screen, ScreenSize picture) {
  std::array<std::int32_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    const bool across = names[i].ends_with('x');
    const std::uint32_t limit = across ? picture.width : picture.height;
    ASSIGN_OR_RETURN(const std::int64_t pixel,
                     read_coordinate(args, names[i], limit, picture.width, picture.height));
    values[i] = across ? screen_coordinate(pixel, screen.width, picture.width)
                       : screen_coordinate(pixel, screen.height, picture.height);
  }
  return values;
}

// `amount`: a JSON integer as it is; absent, fractional, not a number or beyond 64 bits: 3.
std::int64_t scroll_amount(const Json& args) {
  const Json* amount = member(args, "amount");
  if (amount == nullptr) return kDefaultScrollNotches;
  if (amount->is_number_unsigned()) {
    const auto value = amount->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return kDefaultScrollNotches;
    return static_cast<std::int64_t>(value);
  }
  if (amount->is_number_integer()) return amount->get<std::int64_t>();
  return kDefaultScrollNotches;
}

Result<ScreenAction> parse_scroll(const Json& args, ScreenSize screen, ScreenSize picture) {
  ASSIGN_OR_RETURN(const auto at, read_point_args<2>(args, {"x", "y"}, screen, picture));
  const std::int64_t amount = scroll_amount(args);
  if (amount < 1 || amount > kMaxScrollNotches) {
    return fail("'amount' is 1 to " + std::to_string(kMaxScrollNotches) + " notches.");
  }
  const auto notches = static_cast<std::int32_t>(amount);
  const std::string direction = json::text_member(args, "direction", "down");
  Scroll scroll{at[0], at[1], 0, 0};
  if (direction == "up") {
    scroll.vertical = -notches;
  } else if (direction == "down") {
    scroll.vertical = notches;
  } else if (direction == "right") {
    scroll.horizontal = notches;
  } else if (direction == "left") {
    scroll.horizontal = -notches;
  } else {
    return fail("'direction' is up, down, left or right.");
  }
  return ScreenAction{scroll};
}

Result<ScreenAction> parse_type(const Json& args) {
  const Json* text = member(args, "text");
  if (text == nullptr || !text->is_string() || text->get_ref<const std::string&>().empty() ||
      text::char_count(text->get_ref<const std::string&>()) > kMaxTypedChars) {
    return fail("Give 'text' to type: 1 to " + std::to_string(kMaxTypedChars) + " characters.");
  }
  return ScreenAction{Type{text->get<std::string>()}};
}

Result<ScreenAction> parse_click(const Json& args, ScreenSize screen, ScreenSize picture, std::uint8_t count,
                                 MouseButton button) {
  ASSIGN_OR_RETURN(const auto at, read_point_args<2>(args, {"x", "y"}, screen, picture));
  return ScreenAction{Click{count, button, at[0], at[1]}};
}

}  // namespace

Result<std::int64_t> read_coordinate(const Json& args, std::string_view name, std::uint32_t limit,
                                     std::uint32_t picture_width, std::uint32_t picture_height) {
  const Json* value = member(args, name);
  if (value == nullptr || !value->is_number()) {
    return fail("Give " + in_quotes(name) + ", a number: where on the screenshot.");
  }
  const auto v = value->get<double>();
  if (!(v >= 0.0 && v < static_cast<double>(limit))) {
    return fail(in_quotes(name) + " is outside the screenshot (" + std::to_string(picture_width) +
                " \u00d7 " + std::to_string(picture_height) + "): take a new screenshot.");
  }
  return static_cast<std::int64_t>(std::round(v));
}

std::int32_t screen_coordinate(std::int64_t picture_pixel, std::uint32_t screen_side,
                               std::uint32_t picture_side) {
  // A screen that reports no pixels is taken as one pixel wide, like its screenshot's size.
  const double side = static_cast<double>(std::max<std::uint32_t>(screen_side, 1));
  const double picture = static_cast<double>(std::max<std::uint32_t>(picture_side, 1));
  const double mapped =
      std::min(std::floor((static_cast<double>(picture_pixel) + 0.5) * side / picture), side - 1.0);
  if (mapped >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (mapped <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(mapped);
}

Result<ScreenAction> parse_screen_action(const Json& args, std::uint32_t width, std::uint32_t height) {
  const ScreenSize screen{width, height};
  const ScreenSize picture = screenshot_size(width, height);
  const std::string action = json::text_member(args, "action");
  if (action == "move") {
    ASSIGN_OR_RETURN(const auto at, read_point_args<2>(args, {"x", "y"}, screen, picture));
    return ScreenAction{Move{at[0], at[1]}};
  }
  if (action == "click") return parse_click(args, screen, picture, 1, MouseButton::Left);
  if (action == "double_click") return parse_click(args, screen, picture, 2, MouseButton::Left);
  if (action == "right_click") return parse_click(args, screen, picture, 1, MouseButton::Right);
  if (action == "middle_click") return parse_click(args, screen, picture, 1, MouseButton::Middle);
  if (action == "drag") {
    ASSIGN_OR_RETURN(const auto at, read_point_args<4>(args, {"x", "y", "to_x", "to_y"}, screen, picture));
    return ScreenAction{Drag{at[0], at[1], at[2], at[3]}};
  }
  if (action == "scroll") return parse_scroll(args, screen, picture);
  if (action == "type") return parse_type(args);
  if (action == "key") {
    ASSIGN_OR_RETURN(std::vector<std::string> names, parse_keys(json::text_member(args, "keys")));
    return ScreenAction{Key{std::move(names)}};
  }
  return fail(
      in_quotes(action) +
      " is not an action: move, click, double_click, right_click, middle_click, drag, scroll, type or key.");
}

std::optional<std::string> parse_key_name(std::string_view piece) {
  std::string name = text::to_lower(text::trim(piece));
  for (const Alias& alias : kKeyAliases) {
    if (name == alias.from) {
      name = alias.to;
      break;
    }
  }
  if (std::find(kKeyNames.begin(), kKeyNames.end(), name) != kKeyNames.end()) return name;
  if (name.size() == 1) {
    const char c = name[0];
    const bool letter = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (letter || digit || kKeyPunctuation.find(c) != std::string_view::npos) return name;
  }
  return std::nullopt;
}

Result<std::vector<std::string>> parse_keys(std::string_view keys) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = keys.find('+', start);
    const std::string_view piece =
        text::trim(keys.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (pieces.empty() || pieces.size() > kMaxKeys) {
    return fail("Give 'keys', like enter or ctrl+s: 1 to " + std::to_string(kMaxKeys) + " keys joined by +.");
  }
  std::vector<std::string> names;
  for (const std::string_view piece : pieces) {
    std::optional<std::string> name = parse_key_name(piece);
    if (!name) {
      return fail(in_quotes(piece) + " is not a key here: a letter, a digit, or one of " + key_name_list() +
                  ".");
    }
    names.push_back(std::move(*name));
  }
  return names;
}

std::string describe_screen_action(const ScreenAction& action) {
  struct Describe {
    static std::string at(std::int32_t x, std::int32_t y) {
      return std::to_string(x) + ", " + std::to_string(y);
    }
    std::string operator()(const Move& move) const {
      return "Moved the pointer to " + at(move.x, move.y) + " on the screen.";
    }
    std::string operator()(const Click& click) const {
      const char* label = click.button == MouseButton::Right    ? "Right-clicked"
                          : click.button == MouseButton::Middle ? "Middle-clicked"
                          : click.count == 2                    ? "Double-clicked"
                                                                : "Clicked";
      return std::string(label) + " at " + at(click.x, click.y) + " on the screen.";
    }
    std::string operator()(const Drag& drag) const {
      return "Dragged from " + at(drag.x, drag.y) + " to " + at(drag.to_x, drag.to_y) + " on the screen.";
    }
    std::string operator()(const Scroll& scroll) const {
      return "Scrolled " + std::to_string(scroll.horizontal) + " right and " +
             std::to_string(scroll.vertical) + " down at " + at(scroll.x, scroll.y) + " on the screen.";
    }
    std::string operator()(const Type& type) const {
      return "Typed " + std::to_string(text::char_count(type.text)) + " characters.";
    }
    std::string operator()(const Key& key) const { return "Pressed " + joined(key.names, "+") + "."; }
  };
  return std::visit(Describe{}, action);
}

}  // namespace orvanta::screen
