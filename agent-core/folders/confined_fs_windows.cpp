// The folder tools' confinement on Windows: paths resolved through their symbolic links and
// junctions (read from the reparse data, so that a link whose target is missing is followed too),
// made canonical by the system, and entries opened one component at a time below the handle of
// the folder before them, never following a reparse point that stands for another name.
#include <algorithm>

#include "folders/confined_fs.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"
#include "platform/link_chain.hpp"
#include "platform/link_target_windows.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::folders {

namespace file_error = platform::file_error;
namespace windows_path = platform::windows_path;
using platform::BelowFolder;
using platform::UniqueHandle;

namespace {

// A path taken apart into its root ("C:\", "\\server\share\") and its names.
struct RootAndNames {
  std::string root;
  std::vector<std::string> names;  // "." dropped, ".." kept
};

RootAndNames split(std::string_view path) {
  const windows_path::PathParts parts = windows_path::parse(path);
  RootAndNames split{std::string(parts.prefix), {}};
  if (parts.rooted) split.root += '\\';
  for (const std::string_view name : parts.names) {
    if (name != ".") split.names.emplace_back(name);
  }
  return split;
}

std::string path_of(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  for (const std::string& name : names) path = platform::join_path(path, name);
  return path;
}

}  // namespace

Result<ResolvedPath> resolve_following_links(std::string_view absolute_path) {
  if (absolute_path.find('\0') != std::string_view::npos)
    return fail(platform::os_error_text(file_error::invalid_argument()));
  RootAndNames start = split(absolute_path);
  std::string root = std::move(start.root);
  // The names still to walk, the next one last.
  std::vector<std::string> pending = std::move(start.names);
  std::reverse(pending.begin(), pending.end());
  std::vector<std::string> done;
  std::vector<std::string> missing;
  std::size_t hops = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(name);
    const std::string candidate = path_of(root, done);
    const Result<platform::FileInfo, int> info = platform::link_info(candidate);
    if (!info) {
      if (!file_error::is_not_found(info.error())) return fail(platform::os_error_text(info.error()));
      // Nothing exists from here on: the rest is taken as written, ".." by its name.
      done.pop_back();
      missing.push_back(std::move(name));
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (*it != "..") {
          missing.push_back(*it);
        } else if (!missing.empty()) {
          missing.pop_back();
        } else if (!done.empty()) {
          done.pop_back();
        }
      }
      break;
    }
    if (!info->is_link) continue;
    if (++hops > platform::kMaxLinkHops) return fail(platform::os_error_text(file_error::too_many_links()));
    const Result<std::string, int> target = platform::read_link_target(candidate);
    if (!target) return fail(platform::os_error_text(target.error()));
    done.pop_back();
    RootAndNames followed = split(*target);
    if (windows_path::is_absolute(*target)) {
      root = std::move(followed.root);
      done.clear();
    } else if (!followed.root.empty()) {
      // Rooted on the link's own drive.
      root = split(root).root;
      done.clear();
    }
    for (auto it = followed.names.rbegin(); it != followed.names.rend(); ++it)
      pending.push_back(std::move(*it));
  }
  // The names walked are spelled as they were written (another case, a short 8.3 name): the
  // system's canonical form spells them as the disk keeps them.
  Result<std::string> canonical = platform::canonical_path(path_of(root, done));
  if (!canonical) return fail(std::move(canonical).error());
  return ResolvedPath{std::move(*canonical), std::move(missing)};
}

namespace {

// Opens the folders of `canonical_path` from its root one below the other, without following a
// link; the last one as `last` asks.
Result<UniqueHandle> open_no_follow(std::string_view canonical_path, BelowFolder last, ACCESS_MASK access) {
  const RootAndNames path = split(canonical_path);
  Result<platform::Folder, int> root = platform::Folder::open(path.root, true);
  if (!root) return fail(platform::os_error_text(root.error()));
  if (path.names.empty()) return platform::release_folder_handle(*root);
  UniqueHandle folder = platform::release_folder_handle(*root);
  for (std::size_t i = 0; i + 1 < path.names.size(); ++i) {
    Result<UniqueHandle, int> next = platform::open_below(
        folder.get(), path.names[i], BelowFolder::OpenFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE);
    if (!next) return fail(platform::os_error_text(next.error()));
    folder = std::move(*next);
  }
  Result<UniqueHandle, int> opened = platform::open_below(folder.get(), path.names.back(), last, access);
  if (!opened) return fail(platform::os_error_text(opened.error()));
  return std::move(*opened);
}

}  // namespace

Result<platform::File> open_file_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueHandle handle, open_no_follow(canonical_path, BelowFolder::OpenFile, GENERIC_READ));
  return platform::adopt_file(std::move(handle));
}

Result<platform::Folder> open_folder_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueHandle handle, open_no_follow(canonical_path, BelowFolder::OpenFolder,
                                                       FILE_LIST_DIRECTORY | FILE_TRAVERSE));
  return platform::adopt_folder(std::move(handle));
}

Result<platform::Folder> open_or_make_folders(std::string_view existing,
                                              const std::vector<std::string>& missing) {
  ASSIGN_OR_RETURN(platform::Folder folder, open_folder_no_follow(existing));
  for (const std::string& name : missing) {
    if (Status<int> made = folder.make_folder(name);
        !made && made.error() != ERROR_ALREADY_EXISTS && made.error() != ERROR_FILE_EXISTS) {
      return fail(platform::os_error_text(made.error()));
    }
    Result<platform::Folder, int> next = folder.open_folder(name);
    if (!next) return fail(platform::os_error_text(next.error()));
    folder = std::move(*next);
  }
  return folder;
}

}  // namespace orvanta::folders
