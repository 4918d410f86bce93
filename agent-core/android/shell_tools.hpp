// The Android tools that read the phone through its shell: android_shell (any command, behind a
// short list of refusals), android_info (facts about the phone) and android_logcat (its log,
// optionally of one app).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "android/tool_frame.hpp"

namespace orvanta::android {

// The fixed script of android_info.
inline constexpr std::string_view kPhoneInfoScript =
    "echo maker=$(getprop ro.product.manufacturer); echo model=$(getprop ro.product.model); echo "
    "android=$(getprop ro.build.version.release); echo api=$(getprop ro.build.version.sdk); wm size; wm "
    "density; dumpsys battery | grep -E ' level| status| powered'; df -h /data /sdcard 2>/dev/null";

// android_logcat's line counts and the priorities it knows.
inline constexpr std::int64_t kMinLogLines = 1;
inline constexpr std::int64_t kMaxLogLines = 2000;
inline constexpr std::int64_t kDefaultLogLines = 200;

// The words of a command: cut at Unicode white space and at ; & | ( ) ` $, empty pieces dropped.
// Quotes do not separate.
std::vector<std::string_view> shell_words(std::string_view text);

// The refusal of a command that asks for root or reboots into a bootloader or recovery; none for
// any other command.
std::optional<std::string> check_shell_command(std::string_view command);

// The priority android_logcat uses: the text upper-cased when that is one of V, D, I, W, E, F;
// otherwise V.
std::string log_priority(std::string_view text);

// The logcat command for these choices: "logcat -d -v time -t {lines}", " --pid={}" with a
// process id, then " {tag}:{priority} *:S" with a (quoted) tag or " *:{priority}" without.
std::string logcat_command(std::int64_t lines, std::string_view priority, std::string_view quoted_tag,
                           std::string_view pid);

async::Task<ToolOutcome> android_shell(const AndroidCall& call);
async::Task<ToolOutcome> android_info(const AndroidCall& call);
async::Task<ToolOutcome> android_logcat(const AndroidCall& call);

}  // namespace orvanta::android
