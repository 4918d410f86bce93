// The host's path rules and file queries on Windows: the Windows path rules of windows_paths.hpp,
// canonical paths from GetFinalPathNameByHandleW, error texts from FormatMessageW.
#include <algorithm>
#include <optional>

#include "base/ascii.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::platform {

bool is_absolute_path(std::string_view path) { return windows_path::is_absolute(path); }

bool same_path(std::string_view a, std::string_view b) { return windows_path::same_path(a, b); }

std::string join_path(std::string_view folder, std::string_view name) {
  return windows_path::join(folder, name);
}

std::string file_name(std::string_view path) { return windows_path::file_name(path); }

RootAndNames root_and_names(std::string_view path) {
  const windows_path::PathParts parts = windows_path::parse(path);
  RootAndNames split{std::string(parts.prefix), {}};
  if (parts.rooted) split.root += '\\';
  for (const std::string_view name : parts.names) {
    if (name != ".") split.names.emplace_back(name);
  }
  return split;
}

namespace {

// The same place before the names: the same kind of prefix, the same drive or share (letters in
// either case, as Windows takes them), both rooted or neither.
bool same_start(const windows_path::PathParts& a, const windows_path::PathParts& b) {
  return a.kind == b.kind && ascii::to_lower(a.drive) == ascii::to_lower(b.drive) &&
         ascii::equal_ignoring_case(a.server, b.server) && ascii::equal_ignoring_case(a.share, b.share) &&
         ascii::equal_ignoring_case(a.device, b.device) && a.rooted == b.rooted;
}

}  // namespace

// Both paths are canonical, so their names are spelled as the disk keeps them and compare exactly.
std::optional<std::size_t> depth_below(std::string_view path, std::string_view folder) {
  const windows_path::PathParts inner = windows_path::parse(path);
  const windows_path::PathParts outer = windows_path::parse(folder);
  if (!same_start(inner, outer) || inner.names.size() < outer.names.size()) return std::nullopt;
  if (!std::equal(outer.names.begin(), outer.names.end(), inner.names.begin())) return std::nullopt;
  return inner.names.size() - outer.names.size();
}

Result<std::string> canonical_path(std::string_view path) {
  Result<std::wstring, int> wide = wide_path(path);
  if (!wide) return fail(os_error_text(wide.error()));
  // Every link on the way followed; an entry that only its attributes can be read of still opens.
  UniqueHandle handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return fail(os_error_text(last_error_code()));
  Result<std::string, int> final_path = final_path_of(handle.get());
  if (!final_path) return fail(os_error_text(final_path.error()));
  return std::move(*final_path);
}

}  // namespace orvanta::platform
