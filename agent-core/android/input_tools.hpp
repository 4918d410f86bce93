// The Android tools that work the phone as a person's fingers would, and that open, install,
// remove and list apps: android_key, android_tap, android_swipe, android_type, android_open,
// android_install, android_uninstall and android_apps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "android/tool_frame.hpp"

namespace orvanta::android {

// A key that android_key presses: its name and its Android key code.
struct AndroidKey {
  std::string_view name;
  int code;
};

inline constexpr std::array<AndroidKey, 16> kAndroidKeys = {{
    {"home", 3},
    {"back", 4},
    {"recents", 187},
    {"enter", 66},
    {"tab", 61},
    {"delete", 67},
    {"up", 19},
    {"down", 20},
    {"left", 21},
    {"right", 22},
    {"menu", 82},
    {"search", 84},
    {"volume_up", 24},
    {"volume_down", 25},
    {"power", 26},
    {"wakeup", 224},
}};

// The most characters android_type types; the shortest, longest and default swipe in ms.
inline constexpr std::size_t kMaxTypedChars = 500;
inline constexpr std::int64_t kMinSwipeMs = 50;
inline constexpr std::int64_t kMaxSwipeMs = 5000;
inline constexpr std::int64_t kDefaultSwipeMs = 300;

// The sixteen key names joined with ", ", in table order.
std::string android_key_names();

// The package named by a line of `pm list packages`: the rest of a line that begins with
// "package:", kept when `filter` (lower case) is empty or is part of the name lower-cased.
std::optional<std::string> parse_package_line(std::string_view line, std::string_view filter);

async::Task<ToolOutcome> android_key(const AndroidCall& call);
async::Task<ToolOutcome> android_tap(const AndroidCall& call);
async::Task<ToolOutcome> android_swipe(const AndroidCall& call);
async::Task<ToolOutcome> android_type(const AndroidCall& call);
async::Task<ToolOutcome> android_open(const AndroidCall& call);
async::Task<ToolOutcome> android_install(const AndroidCall& call);
async::Task<ToolOutcome> android_uninstall(const AndroidCall& call);
async::Task<ToolOutcome> android_apps(const AndroidCall& call);

}  // namespace orvanta::android
