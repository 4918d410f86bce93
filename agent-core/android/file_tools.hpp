// The Android tools that list the phone's folders and move files between it and this PC:
// android_files, android_push and android_pull.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "android/tool_frame.hpp"

namespace orvanta::android {

inline constexpr std::string_view kDefaultPhoneFolder = "/sdcard";
inline constexpr std::string_view kDefaultPushFolder = "/sdcard/Download/";
// The largest pulled picture that comes back as a picture too, in bytes (20 MiB).
inline constexpr std::uint64_t kMaxPulledPictureBytes = 20971520;

// A size in KB rounded up: bytes / 1024, plus one when there is a remainder.
std::uint64_t kilobytes_rounded_up(std::uint64_t bytes);

// True when the phone path, lower-cased, ends in .jpg, .jpeg, .png, .webp or .gif.
bool is_picture_path(std::string_view phone_path);

async::Task<ToolOutcome> android_files(const AndroidCall& call);
async::Task<ToolOutcome> android_push(const AndroidCall& call);
async::Task<ToolOutcome> android_pull(const AndroidCall& call);

}  // namespace orvanta::android
