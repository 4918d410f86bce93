/*
 * Works on path text alone and never asks the file system, so links and ".." stay unresolved.
 * parse cuts a path into views of its names, and same_path, file_name and extension judge by
 * those; the other operations read the raw text. flavor offers the whole set to code written
 * against PathFlavor.
 */
#include "platform/posix_paths.hpp"

namespace orvanta::platform::posix_path {
namespace {

bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

PathParts parse(std::string_view path) {
  PathParts parts;
  parts.rooted = !path.empty() && path.front() == '/';
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    // "./a" gives {".", "a"} and so differs from "a", while "/./a" gives {"a"} and "a/./b" gives
    // {"a", "b"}.
    const bool leading_dot = name == "." && parts.names.empty() && !parts.rooted;
    if (name != "." || leading_dot) parts.names.push_back(name);
    at = end;
  }
  return parts;
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool is_bare_name(std::string_view path) {
  return !path.empty() && path.find('/') == std::string_view::npos && !is_dot_name(path);
}

bool same_path(std::string_view a, std::string_view b) {
  const PathParts left = parse(a);
  const PathParts right = parse(b);
  return left.rooted == right.rooted && left.names == right.names;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder gets no separator, since "/name" would turn a relative name into a full path.
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string push(std::string_view base, std::string_view path) {
  if (is_absolute(path)) return std::string(path);
  return join(base, path);
}

std::string file_name(std::string_view path) {
  const PathParts parts = parse(path);
  if (parts.names.empty() || is_dot_name(parts.names.back())) return {};
  return std::string(parts.names.back());
}

std::optional<std::string_view> extension(std::string_view path) {
  const PathParts parts = parse(path);
  if (parts.names.empty() || is_dot_name(parts.names.back())) return std::nullopt;
  const std::string_view name = parts.names.back();
  // "a.tar.gz" gives "gz"; "name." gives an empty extension, which is not the same as none. The
  // view lasts only as long as the caller's text.
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos || point == 0) return std::nullopt;
  return name.substr(point + 1);
}

std::vector<std::string> split_search_path(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (true) {
    // "a::b" gives "a", "" and "b"; an empty text gives one empty entry, so the result always
    // holds at least one.
    const std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) {
      entries.emplace_back(text.substr(start));
      return entries;
    }
    entries.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

Result<std::string> join_search_path(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].find(':') != std::string::npos) {
      return fail("The folder '" + entries[i] + "' holds a ':', which a search path cannot hold.");
    }
    if (i > 0) text += ':';
    text += entries[i];
  }
  return text;
}

const PathFlavor& flavor() {
  // The order must follow PathFlavor's fields: join and push share a signature, so swapping them
  // would still compile.
  static const PathFlavor posix{is_absolute, is_bare_name,      same_path,       join, push, file_name,
                                extension,   split_search_path, join_search_path};
  return posix;
}

}  // namespace orvanta::platform::posix_path
