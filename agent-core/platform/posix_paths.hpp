// POSIX path syntax as pure text rules: '/' is the only separator and names compare exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/path_flavor.hpp"

namespace orvanta::platform::posix_path {

// A path taken apart. Views point into the parsed text.
struct PathParts {
  bool rooted = false;  // starts with '/'
  // The names: empty components dropped, "." dropped unless it starts a relative path, ".." kept.
  std::vector<std::string_view> names;
};

PathParts parse(std::string_view path);

// Starts with '/'.
bool is_absolute(std::string_view path);
// One plain name: not empty, no '/', not "." or "..".
bool is_bare_name(std::string_view path);
// Component equality: repeated separators one, a trailing separator and "." components after the
// first ignored, letters exact.
bool same_path(std::string_view a, std::string_view b);
std::string join(std::string_view folder, std::string_view name);
// A full path replaces the base; anything else is joined onto it.
std::string push(std::string_view base, std::string_view path);
std::string file_name(std::string_view path);
std::optional<std::string_view> extension(std::string_view path);

// The entries of a PATH text: ':' separates, there is no quoting; empty entries are kept.
std::vector<std::string> split_search_path(std::string_view text);
// Entries joined with ':'; an entry holding ':' cannot be written.
Result<std::string> join_search_path(const std::vector<std::string>& entries);

const PathFlavor& flavor();

}  // namespace orvanta::platform::posix_path
