// The path rules of one platform as a set of operations, so that algorithms over paths and
// search paths are written once and run with either the Windows or the POSIX rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace orvanta::platform {

struct PathFlavor {
  // A full path: one that does not depend on a working folder or drive.
  bool (*is_absolute)(std::string_view path);
  // Exactly one plain name: no drive, no root, no separator between two names ("." and ".." are
  // not names).
  bool (*is_bare_name)(std::string_view path);
  // Equal component by component under the platform's rules.
  bool (*same_path)(std::string_view a, std::string_view b);
  // `folder` and `name` with a separator between them unless `folder` ends in one; `name` alone
  // when `folder` is empty.
  std::string (*join)(std::string_view folder, std::string_view name);
  // `path` taken from `base` as the platform does: a full path replaces the base, anything else
  // is joined onto it (on Windows a rooted path keeps only the base's drive, and a path with a
  // drive but no root replaces the base).
  std::string (*push)(std::string_view base, std::string_view path);
  // The last component; empty when the path ends in a root or a prefix, or in "." or "..".
  std::string (*file_name)(std::string_view path);
  // The text after the last point of the last component; none when the component has no point,
  // when its only point is its first character (".exe"), and for "." and "..".
  std::optional<std::string_view> (*extension)(std::string_view path);
  // The entries of a search path text, in order, empty entries kept.
  std::vector<std::string> (*split_search_path)(std::string_view text);
  // The search path text of `entries`, or why one of them cannot be written in it.
  Result<std::string> (*join_search_path)(const std::vector<std::string>& entries);
};

}  // namespace orvanta::platform
