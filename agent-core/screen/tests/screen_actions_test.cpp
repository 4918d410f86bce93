#include "screen/screen_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta::screen {
namespace {

using json::Json;

const std::string kKeyList =
    "ctrl, alt, shift, win, enter, tab, escape, backspace, delete, insert, space, up, down, left, right, "
    "home, "
    "end, pageup, pagedown, capslock, printscreen, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12";

// The action on a 1920 x 1080 screen (screenshot 1430 x 804).
Result<ScreenAction> on_full_hd(const Json& args) { return parse_screen_action(args, 1920, 1080); }

std::string refusal(const Json& args) {
  const Result<ScreenAction> action = on_full_hd(args);
  EXPECT_FALSE(action) << json::compact(args);
  return action ? std::string() : action.error();
}

TEST(ScreenActions, CoordinatesOfTheScreenshotMapBackOntoTheScreen) {
  struct Case {
    Json x, y;
    std::int32_t screen_x, screen_y;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{714.6, 401.7, 960, 540}, Case{1429, 803, 1919, 1079},
                        Case{1429.5, 803.5, 1919, 1079}, Case{1429.9, 803.99, 1919, 1079},
                        Case{0.49, 0.5, 0, 2}, Case{715, 402, 960, 540}}) {
    const Result<ScreenAction> action = on_full_hd(Json{{"action", "move"}, {"x", c.x}, {"y", c.y}});
    ASSERT_TRUE(action) << action.error();
    EXPECT_EQ(std::get<Move>(*action), (Move{c.screen_x, c.screen_y})) << c.x << ", " << c.y;
  }
  const std::string outside = "is outside the screenshot (1430 \u00d7 804): take a new screenshot.";
  EXPECT_EQ(refusal({{"action", "move"}, {"x", 1430}, {"y", 0}}), "'x' " + outside);
  EXPECT_EQ(refusal({{"action", "move"}, {"x", -0.1}, {"y", 0}}), "'x' " + outside);
  EXPECT_EQ(refusal({{"action", "move"}, {"x", 3}, {"y", 804}}), "'y' " + outside);
  EXPECT_EQ(refusal({{"action", "click"}, {"x", "5"}, {"y", 0}}),
            "Give 'x', a number: where on the screenshot.");
  EXPECT_EQ(refusal({{"action", "click"}, {"x", 5}}), "Give 'y', a number: where on the screenshot.");
  EXPECT_EQ(refusal({{"action", "drag"}, {"x", 5}, {"y", 5}, {"to_x", 1430}, {"to_y", 0}}),
            "'to_x' " + outside);
  EXPECT_EQ(refusal({{"action", "drag"}, {"x", 5}, {"y", 5}, {"to_x", 5}, {"to_y", true}}),
            "Give 'to_y', a number: where on the screenshot.");
  // A screen that reports no pixels maps everything onto its one pixel.
  EXPECT_EQ(std::get<Move>(*parse_screen_action(Json{{"action", "move"}, {"x", 0}, {"y", 0}}, 0, 0)),
            (Move{0, 0}));
}

TEST(ScreenActions, EachActionAndItsSentence) {
  struct Case {
    Json args;
    ScreenAction action;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {{{"action", "move"}, {"x", 715}, {"y", 402}},
       Move{960, 540},
       "Moved the pointer to 960, 540 on the screen."},
      {{{"action", "click"}, {"x", 0}, {"y", 0}},
       Click{1, MouseButton::Left, 0, 0},
       "Clicked at 0, 0 on the screen."},
      {{{"action", "double_click"}, {"x", 0}, {"y", 0}},
       Click{2, MouseButton::Left, 0, 0},
       "Double-clicked at 0, 0 on the screen."},
      {{{"action", "right_click"}, {"x", 0}, {"y", 0}},
       Click{1, MouseButton::Right, 0, 0},
       "Right-clicked at 0, 0 on the screen."},
      {{{"action", "middle_click"}, {"x", 0}, {"y", 0}},
       Click{1, MouseButton::Middle, 0, 0},
       "Middle-clicked at 0, 0 on the screen."},
      {{{"action", "drag"}, {"x", 0}, {"y", 0}, {"to_x", 715}, {"to_y", 402}},
       Drag{0, 0, 960, 540},
       "Dragged from 0, 0 to 960, 540 on the screen."},
      {{{"action", "scroll"}, {"x", 715}, {"y", 402}, {"direction", "up"}},
       Scroll{960, 540, 0, -3},
       "Scrolled 0 right and -3 down at 960, 540 on the screen."},
      {{{"action", "type"}, {"text", "h\u00e9llo"}}, Type{"h\u00e9llo"}, "Typed 5 characters."},
      {{{"action", "key"}, {"keys", "Ctrl + S"}}, Key{{"ctrl", "s"}}, "Pressed ctrl+s."},
  };
  for (const Case& c : cases) {
    const Result<ScreenAction> action = on_full_hd(c.args);
    ASSERT_TRUE(action) << json::compact(c.args) << ": " << action.error();
    EXPECT_EQ(*action, c.action) << json::compact(c.args);
    EXPECT_EQ(describe_screen_action(*action), c.sentence);
  }
  EXPECT_EQ(describe_screen_action(Scroll{-5, 7, 2, 0}),
            "Scrolled 2 right and 0 down at -5, 7 on the screen.");

  const std::string unknown =
      " is not an action: move, click, double_click, right_click, middle_click, drag, scroll, type or key.";
  EXPECT_EQ(refusal({{"action", "Click"}, {"x", 0}, {"y", 0}}), "'Click'" + unknown);
  EXPECT_EQ(refusal({{"x", 0}, {"y", 0}}), "''" + unknown);
  EXPECT_EQ(refusal({{"action", 3}}), "''" + unknown);
  EXPECT_EQ(refusal(Json::array({"move"})), "''" + unknown);
}

TEST(ScreenActions, ScrollAmountsAreTakenAsGivenOrRefusedNeverReplaced) {
  struct Case {
    Json amount;  // null: absent
    Json direction;
    std::int32_t horizontal, vertical;
  };
  for (const Case& c :
       {Case{nullptr, nullptr, 0, 3}, Case{2.5, nullptr, 0, 3}, Case{"5", nullptr, 0, 3},
        Case{Json(18446744073709551615ull), nullptr, 0, 3}, Case{1, "up", 0, -1}, Case{20, "down", 0, 20},
        Case{7, "right", 7, 0}, Case{4, "left", -4, 0}, Case{3, 5, 0, 3}}) {
    Json args{{"action", "scroll"}, {"x", 1}, {"y", 1}};
    if (!c.amount.is_null()) args["amount"] = c.amount;
    if (!c.direction.is_null()) args["direction"] = c.direction;
    const Result<ScreenAction> action = on_full_hd(args);
    ASSERT_TRUE(action) << json::compact(args) << ": " << action.error();
    EXPECT_EQ(std::get<Scroll>(*action), (Scroll{2, 2, c.horizontal, c.vertical})) << json::compact(args);
  }
  for (const Json& amount : {Json(0), Json(21), Json(-1), Json(1000000), Json(9223372036854775807ll),
                             Json(-9223372036854775807ll - 1)}) {
    EXPECT_EQ(refusal({{"action", "scroll"}, {"x", 1}, {"y", 1}, {"amount", amount}, {"direction", "Up"}}),
              "'amount' is 1 to 20 notches.")
        << amount;
  }
  for (const Json& direction : {Json("Up"), Json("sideways"), Json("")}) {
    EXPECT_EQ(refusal({{"action", "scroll"}, {"x", 1}, {"y", 1}, {"direction", direction}}),
              "'direction' is up, down, left or right.");
  }
}

TEST(ScreenActions, KeysAreOneToFiveNamesJoinedByPlus) {
  struct Case {
    std::string keys;
    std::vector<std::string> names;
  };
  for (const Case& c :
       {Case{"enter", {"enter"}}, Case{"ctrl++", {"ctrl"}}, Case{"F5", {"f5"}}, Case{"Esc", {"escape"}},
        Case{" cmd + Return ", {"win", "enter"}}, Case{"+a+", {"a"}}, Case{"control+DEL", {"ctrl", "delete"}},
        Case{"meta+super+windows", {"win", "win", "win"}}, Case{"pgup+PgDn", {"pageup", "pagedown"}},
        Case{"shift+;+/+`+\\", {"shift", ";", "/", "`", "\\"}}, Case{"a+b+c+d+e", {"a", "b", "c", "d", "e"}},
        Case{"PrintScreen+CapsLock+f12", {"printscreen", "capslock", "f12"}}, Case{"7", {"7"}}}) {
    const Result<std::vector<std::string>> names = parse_keys(c.keys);
    ASSERT_TRUE(names) << c.keys << ": " << names.error();
    EXPECT_EQ(*names, c.names) << c.keys;
  }
  const std::string count = "Give 'keys', like enter or ctrl+s: 1 to 5 keys joined by +.";
  for (const std::string keys : {"", "+", " + + ", "a+b+c+d+e+f"})
    EXPECT_EQ(parse_keys(keys).error(), count) << keys;
  for (const std::string piece : {"\u00e9", "!", "f13", "ctrl-s", "\u0130"}) {
    EXPECT_EQ(parse_keys("ctrl+ " + piece + " ").error(),
              "'" + piece + "' is not a key here: a letter, a digit, or one of " + kKeyList + ".");
  }
  // The keys of an action; not a text counts as no keys.
  EXPECT_EQ(refusal({{"action", "key"}, {"keys", Json::array({"ctrl"})}}), count);
  EXPECT_EQ(parse_key_name(" SPACE "), "space");
  EXPECT_EQ(parse_key_name("K"), "k");
  EXPECT_EQ(parse_key_name("+"), std::nullopt);
}

TEST(ScreenActions, TypedTextIsOneTo2000Characters) {
  std::string longest;
  for (int i = 0; i < 2000; ++i) longest += "\u4e16";
  const Result<ScreenAction> typed = on_full_hd({{"action", "type"}, {"text", longest}});
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_EQ(describe_screen_action(*typed), "Typed 2000 characters.");
  const std::string refused = "Give 'text' to type: 1 to 2000 characters.";
  for (const Json& text : {Json(longest + "a"), Json(""), Json(5), Json(nullptr)}) {
    EXPECT_EQ(refusal({{"action", "type"}, {"text", text}}), refused);
  }
  EXPECT_EQ(refusal({{"action", "type"}}), refused);
}

}  // namespace
}  // namespace orvanta::screen
