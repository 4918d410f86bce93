// Path rules and file queries of the host this build runs on (the POSIX flavour on Linux).
// The Windows rules are pure logic in platform/windows_paths.hpp; both flavours share the
// algorithms that take a path flavour and a file probe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.hpp"

namespace orvanta::platform {

// A full path of this host (POSIX: starts with '/').
bool is_absolute_path(std::string_view path);

// Paths equal component by component (repeated and trailing separators and "." after the
// first component do not count; letters compare exactly).
bool same_path(std::string_view a, std::string_view b);

// `folder` joined with `name`, with one separator between them.
std::string join_path(std::string_view folder, std::string_view name);

// A path taken apart: its root ("/" on POSIX; "C:\", "\\server\share\" on Windows; empty for a
// relative path) and its names, empty names and "." dropped, ".." kept.
struct RootAndNames {
  std::string root;
  std::vector<std::string> names;
};
RootAndNames root_and_names(std::string_view path);

// The last component, or empty when the path has none (a root).
std::string file_name(std::string_view path);

// Following links: the entry exists and is neither a folder nor a link.
bool is_regular_file(std::string_view path);

// Following links: the entry exists and is a folder.
bool is_folder(std::string_view path);

// The operating system's canonical form of an existing path, or its error text
// ("<strerror> (os error N)").
Result<std::string> canonical_path(std::string_view path);

// Both are canonical paths of this host: `path` is `folder` itself or lies below it, compared
// component by component ("/srv/a" is not within "/srv/ab"). lies_below: strictly below.
bool lies_within(std::string_view path, std::string_view folder);
// How many names `path` has below `folder` (0 for the folder itself), or none when it is not at or
// below it.
std::optional<std::size_t> depth_below(std::string_view path, std::string_view folder);
bool lies_below(std::string_view path, std::string_view folder);

// The system's description of one of its error numbers, then " (os error N)": strerror of an
// errno on POSIX, FormatMessageW's text of a Windows error code on Windows.
std::string os_error_text(int error_number);
// The same of an error code that knows its kind: a system error as above, any other (an errno
// that std::filesystem gives on Windows) by its own message.
std::string os_error_text(const std::error_code& error);

}  // namespace orvanta::platform
