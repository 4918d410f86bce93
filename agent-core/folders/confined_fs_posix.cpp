#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "folders/confined_fs.hpp"
#include "folders/confined_fs_posix.hpp"
#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using platform::UniqueFd;

namespace {

// As many links as the system itself follows in one path before it gives up.
constexpr int kMaxLinkHops = 40;

// The names of a path, in order; empty names and "." dropped.
std::vector<std::string> names_of(std::string_view path) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(at, slash - at);
    if (!name.empty() && name != ".") names.emplace_back(name);
    at = slash + 1;
  }
  return names;
}

std::string path_of(const std::vector<std::string>& names) {
  if (names.empty()) return "/";
  std::string path;
  for (const std::string& name : names) {
    path += '/';
    path += name;
  }
  return path;
}

Result<std::string> read_link(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
    if (got < 0) return fail(platform::os_error_text(errno));
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

Result<ResolvedPath> resolve_following_links(std::string_view absolute_path) {
  if (absolute_path.find('\0') != std::string_view::npos) return fail(platform::os_error_text(EINVAL));
  // The names still to walk, the next one last.
  std::vector<std::string> pending = names_of(absolute_path);
  std::reverse(pending.begin(), pending.end());
  std::vector<std::string> done;
  int hops = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(name);
    const std::string candidate = path_of(done);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      if (errno != ENOENT) return fail(platform::os_error_text(errno));
      // Nothing exists from here on: the rest is taken as written, ".." by its name.
      done.pop_back();
      ResolvedPath resolved{path_of(done), {std::move(name)}};
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (*it == "..") {
          if (!resolved.missing.empty()) {
            resolved.missing.pop_back();
          } else {
            // `existing` has no links, so its parent is its text without the last name.
            const std::size_t slash = resolved.existing.rfind('/');
            resolved.existing = slash == 0 ? "/" : resolved.existing.substr(0, slash);
          }
        } else {
          resolved.missing.push_back(*it);
        }
      }
      return resolved;
    }
    if (!S_ISLNK(info.st_mode)) continue;
    if (++hops > kMaxLinkHops) return fail(platform::os_error_text(ELOOP));
    ASSIGN_OR_RETURN(const std::string target, read_link(candidate));
    done.pop_back();
    if (!target.empty() && target.front() == '/') done.clear();
    std::vector<std::string> target_names = names_of(target);
    for (auto it = target_names.rbegin(); it != target_names.rend(); ++it) pending.push_back(std::move(*it));
  }
  return ResolvedPath{path_of(done), {}};
}

Result<UniqueFd> open_no_follow(std::string_view canonical_path, int flags) {
  const std::vector<std::string> names = names_of(canonical_path);
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(platform::os_error_text(errno));
  if (names.empty()) {
    UniqueFd root(::open("/", flags | O_CLOEXEC));
    if (!root) return fail(platform::os_error_text(errno));
    return root;
  }
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    UniqueFd next(::openat(folder.get(), names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(platform::os_error_text(errno));
    folder = std::move(next);
  }
  UniqueFd last(::openat(folder.get(), names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!last) return fail(platform::os_error_text(errno));
  return last;
}

Result<platform::File> open_file_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueFd fd, open_no_follow(canonical_path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  return platform::adopt_file(std::move(fd));
}

Result<platform::Folder> open_folder_no_follow(std::string_view canonical_path) {
  ASSIGN_OR_RETURN(UniqueFd fd, open_no_follow(canonical_path, O_RDONLY | O_DIRECTORY));
  return platform::adopt_folder(std::move(fd));
}

Result<platform::Folder> open_or_make_folders(std::string_view existing,
                                              const std::vector<std::string>& missing) {
  ASSIGN_OR_RETURN(UniqueFd folder, open_no_follow(existing, O_RDONLY | O_DIRECTORY));
  for (const std::string& name : missing) {
    if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(platform::os_error_text(errno));
    }
    UniqueFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(platform::os_error_text(errno));
    folder = std::move(next);
  }
  return platform::adopt_folder(std::move(folder));
}

}  // namespace orvanta::folders
