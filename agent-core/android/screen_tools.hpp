// The Android tools that look at the phone's screen: android_screen (the texts and controls on
// it, from uiautomator's dump) and android_screenshot (a picture of it).
#pragma once

#include <string_view>

#include "android/tool_frame.hpp"

namespace orvanta::android {

// The fixed script of android_screen: dump, print and remove the dump file.
inline constexpr std::string_view kScreenDumpScript =
    "uiautomator dump /data/local/tmp/orvanta_screen.xml >/dev/null && cat "
    "/data/local/tmp/orvanta_screen.xml; "
    "rm -f /data/local/tmp/orvanta_screen.xml";

async::Task<ToolOutcome> android_screen(const AndroidCall& call);
async::Task<ToolOutcome> android_screenshot(const AndroidCall& call);

}  // namespace orvanta::android
