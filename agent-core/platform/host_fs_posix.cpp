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
namespace {

// strerror_r comes in a GNU form (gives the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char* error_text(char* given, const char* /*buffer*/) { return given; }
[[maybe_unused]] const char* error_text(int rc, const char* buffer) {
  return rc == 0 ? buffer : "Unknown error";
}

}  // namespace

bool is_absolute_path(std::string_view path) { return posix_path::is_absolute(path); }

bool same_path(std::string_view a, std::string_view b) { return posix_path::same_path(a, b); }

std::string join_path(std::string_view folder, std::string_view name) {
  return posix_path::join(folder, name);
}

std::string file_name(std::string_view path) { return posix_path::file_name(path); }

RootAndNames root_and_names(std::string_view path) {
  RootAndNames split{path.starts_with('/') ? "/" : "", {}};
  std::size_t at = 0;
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
  if (inner.rooted != outer.rooted || inner.names.size() < outer.names.size()) return std::nullopt;
  if (!std::equal(outer.names.begin(), outer.names.end(), inner.names.begin())) return std::nullopt;
  return inner.names.size() - outer.names.size();
}

Result<std::string> canonical_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
  const std::string text(path);
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr), &std::free);
  if (!resolved) return fail(os_error_text(errno));
  return std::string(resolved.get());
}

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  const char* text = error_text(::strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace orvanta::platform
