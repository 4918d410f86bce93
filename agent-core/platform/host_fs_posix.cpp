// The host's path rules and file queries on a POSIX system.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/host_fs.hpp"
#include "platform/posix_paths.hpp"

namespace orvanta::platform {
bool is_absolute_path(std::string_view path) { return posix_path::is_absolute(path); }

bool same_path(std::string_view a, std::string_view b) { return posix_path::same_path(a, b); }

std::string join_path(std::string_view folder, std::string_view name) {
  return posix_path::join(folder, name);
}

std::string file_name(std::string_view path) { return posix_path::file_name(path); }

RootAndNames root_and_names(std::string_view path) {
  RootAndNames split{path.starts_with('/') ? "/" : "", {}};
  std::size_t at = 0;
  // The bound includes path.size(), where substr still gives an empty name; the step past the last
  // slash then ends the loop. "/a//./b" gives root "/" and the names "a" and "b".
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(at, slash - at);
    if (!name.empty() && name != ".") split.names.emplace_back(name);
    at = slash + 1;
  }
  return split;
}

// Both paths are canonical: their names compare exactly.
std::optional<std::size_t> depth_below(std::string_view path, std::string_view folder) {
  const posix_path::PathParts inner = posix_path::parse(path);
  const posix_path::PathParts outer = posix_path::parse(folder);
  // The size check must come before std::equal, which reads as many inner names as outer has.
  // "/srv/a/b" in "/srv" gives 3 - 1 = 2.
  if (inner.rooted != outer.rooted || inner.names.size() < outer.names.size()) return std::nullopt;
  if (!std::equal(outer.names.begin(), outer.names.end(), inner.names.begin())) return std::nullopt;
  return inner.names.size() - outer.names.size();
}

Result<std::string> canonical_path(std::string_view path) {
  // realpath takes a C string and would stop at the NUL, resolving a shorter path than the one
  // asked for.
  if (path.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
  const std::string text(path);
  // With a null buffer realpath allocates the result with malloc, so it has to be released with
  // free, also when the copy into the string throws.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr), &std::free);
  if (!resolved) return fail(os_error_text(errno));
  return std::string(resolved.get());
}

}  // namespace orvanta::platform
