#include "platform/windows_paths.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace orvanta::platform::windows_path {
namespace {

bool is_verbatim_separator(char c) { return c == '\\'; }

// The end of the component that starts at `from`: the next separator, or the end of the text.
std::size_t component_end(std::string_view path, std::size_t from, bool verbatim) {
  std::size_t end = from;
  while (end < path.size() && !(verbatim ? is_verbatim_separator(path[end]) : is_separator(path[end]))) {
    ++end;
  }
  return end;
}

bool has_drive(std::string_view text) {
  return text.size() >= 2 && ascii::is_letter(text[0]) && text[1] == ':';
}

// Reads the prefix of `path` into `parts` and gives where the root or the names begin.
std::size_t parse_prefix(std::string_view path, PathParts& parts) {
  if (path.substr(0, 4) == "\\\\?\\") {
    const std::string_view after = path.substr(4);
    if (after.size() >= 4 && ascii::equal_ignoring_case(after.substr(0, 4), "UNC\\")) {
      parts.kind = PrefixKind::VerbatimUnc;
      const std::size_t server_end = component_end(path, 8, true);
      parts.server = path.substr(8, server_end - 8);
      const std::size_t share_start = std::min(server_end + 1, path.size());
      const std::size_t share_end = component_end(path, share_start, true);
      parts.share = path.substr(share_start, share_end - share_start);
      parts.prefix = path.substr(0, share_end);
      return share_end;
    }
    if (has_drive(after)) {
      parts.kind = PrefixKind::VerbatimDisk;
      parts.drive = after[0];
      parts.prefix = path.substr(0, 6);
      return 6;
    }
    parts.kind = PrefixKind::Verbatim;
    const std::size_t end = component_end(path, 4, true);
    parts.device = path.substr(4, end - 4);
    parts.prefix = path.substr(0, end);
    return end;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    if (path.size() >= 4 && (path[2] == '.' || path[2] == '?') && is_separator(path[3])) {
      parts.kind = PrefixKind::Device;
      const std::size_t end = component_end(path, 4, false);
      parts.device = path.substr(4, end - 4);
      parts.prefix = path.substr(0, end);
      return end;
    }
    parts.kind = PrefixKind::Unc;
    const std::size_t server_end = component_end(path, 2, false);
    parts.server = path.substr(2, server_end - 2);
    const std::size_t share_start = std::min(server_end + 1, path.size());
    const std::size_t share_end = component_end(path, share_start, false);
    parts.share = path.substr(share_start, share_end - share_start);
    parts.prefix = path.substr(0, share_end);
    return share_end;
  }
  if (has_drive(path)) {
    parts.kind = PrefixKind::Disk;
    parts.drive = path[0];
    parts.prefix = path.substr(0, 2);
    return 2;
  }
  return 0;
}

bool same_prefix(const PathParts& a, const PathParts& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PrefixKind::None: return true;
    case PrefixKind::Disk:
    case PrefixKind::VerbatimDisk: return ascii::to_lower(a.drive) == ascii::to_lower(b.drive);
    case PrefixKind::Unc:
    case PrefixKind::VerbatimUnc: return a.server == b.server && a.share == b.share;
    case PrefixKind::Device:
    case PrefixKind::Verbatim: return a.device == b.device;
  }
  return false;
}

bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

PathParts parse(std::string_view path) {
  PathParts parts;
  std::size_t at = parse_prefix(path, parts);
  const bool verbatim = parts.kind == PrefixKind::Verbatim || parts.kind == PrefixKind::VerbatimDisk ||
                        parts.kind == PrefixKind::VerbatimUnc;
  const auto separates = [&](char c) { return verbatim ? is_verbatim_separator(c) : is_separator(c); };
  const bool explicit_root = at < path.size() && separates(path[at]);
  parts.rooted = explicit_root || (parts.kind != PrefixKind::None && parts.kind != PrefixKind::Disk &&
                                   parts.kind != PrefixKind::VerbatimDisk);
  while (at < path.size()) {
    if (separates(path[at])) {
      ++at;
      continue;
    }
    const std::size_t end = component_end(path, at, verbatim);
    const std::string_view name = path.substr(at, end - at);
    const bool leading_dot = name == "." && parts.names.empty() && !parts.rooted;
    if (name != "." || leading_dot || verbatim) parts.names.push_back(name);
    at = end;
  }
  return parts;
}

bool is_absolute(std::string_view path) {
  const PathParts parts = parse(path);
  switch (parts.kind) {
    case PrefixKind::None: return false;
    case PrefixKind::Disk: return parts.rooted;
    case PrefixKind::Unc: return !parts.server.empty() && !parts.share.empty();
    case PrefixKind::Device:
    case PrefixKind::Verbatim:
    case PrefixKind::VerbatimDisk:
    case PrefixKind::VerbatimUnc: return true;
  }
  return false;
}

bool is_bare_name(std::string_view path) {
  if (has_drive(path)) return false;
  std::string_view name = path;
  while (!name.empty() && is_separator(name.back())) name.remove_suffix(1);
  if (name.empty()) return false;
  for (char c : name) {
    if (is_separator(c)) return false;
  }
  return !is_dot_name(name);
}

bool same_path(std::string_view a, std::string_view b) {
  const PathParts left = parse(a);
  const PathParts right = parse(b);
  return same_prefix(left, right) && left.rooted == right.rooted && left.names == right.names;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !is_separator(joined.back())) joined += '\\';
  joined += name;
  return joined;
}

std::string push(std::string_view base, std::string_view path) {
  const PathParts parts = parse(path);
  if (is_absolute(path) || parts.kind != PrefixKind::None) return std::string(path);
  if (parts.rooted) return std::string(parse(base).prefix) + std::string(path);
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
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos || point == 0) return std::nullopt;
  return name.substr(point + 1);
}

std::vector<std::string> split_search_path(std::string_view text) {
  std::vector<std::string> entries;
  const auto finish = [&](std::string entry) {
    // Quotes around a whole entry only protect its ';'; any other quote stays part of the entry.
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
      entry = entry.substr(1, entry.size() - 2);
    entries.push_back(std::move(entry));
  };
  std::string entry;
  bool quoted = false;
  for (char c : text) {
    if (c == ';' && !quoted) {
      finish(std::move(entry));
      entry.clear();
      continue;
    }
    if (c == '"') quoted = !quoted;
    entry += c;
  }
  finish(std::move(entry));
  return entries;
}

Result<std::string> join_search_path(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    if (entry.find('"') != std::string::npos) {
      return fail("The folder '" + entry + "' holds a double quote, which a search path cannot hold.");
    }
    if (i > 0) text += ';';
    if (entry.find(';') != std::string::npos) {
      text += '"' + entry + '"';
    } else {
      text += entry;
    }
  }
  return text;
}

const PathFlavor& flavor() {
  static const PathFlavor windows{is_absolute, is_bare_name,      same_path,       join, push, file_name,
                                  extension,   split_search_path, join_search_path};
  return windows;
}

}  // namespace orvanta::platform::windows_path
