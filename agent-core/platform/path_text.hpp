// The one conversion between the agent's text (UTF-8 everywhere inside) and std::filesystem::path.
// A path is never built from a std::string directly: on Windows that reads the bytes in the ANSI
// code page, so a folder such as "C:\Users\Zoë" would turn into another name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvanta::platform {

// The path that the UTF-8 text names. Text that is not UTF-8 keeps its bytes on POSIX, where a
// path is bytes; on Windows each invalid byte becomes U+FFFD, which names no file the agent made.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text; on Windows an unpaired surrogate becomes U+FFFD.
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace orvanta::platform
