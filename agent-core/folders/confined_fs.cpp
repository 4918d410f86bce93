#include "folders/confined_fs.hpp"

#include <algorithm>

#include "folders/link_walk.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "platform/link_chain.hpp"
#include "platform/link_target.hpp"

namespace orvanta::folders {

namespace file_error = platform::file_error;

namespace {

std::string path_of(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  for (const std::string& name : names) path = platform::join_path(path, name);
  return path;
}

}  // namespace

std::string ResolvedPath::full() const {
  std::string path = existing;
  for (const std::string& name : missing) path = platform::join_path(path, name);
  return path;
}

Result<ResolvedPath> walk_links(std::string_view absolute_path) {
  if (absolute_path.find('\0') != std::string_view::npos)
    return fail(platform::os_error_text(file_error::invalid_argument()));
  platform::RootAndNames start = platform::root_and_names(absolute_path);
  std::string root = std::move(start.root);
  // The names still to walk, the next one last.
  std::vector<std::string> pending = std::move(start.names);
  std::reverse(pending.begin(), pending.end());
  std::vector<std::string> done;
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
      // Nothing exists from here on: the rest is taken as written, ".." by its name. `done` has
      // no links, so a ".." past the missing names takes its last name away.
      done.pop_back();
      std::vector<std::string> missing{std::move(name)};
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (*it != "..") {
          missing.push_back(*it);
        } else if (!missing.empty()) {
          missing.pop_back();
        } else if (!done.empty()) {
          done.pop_back();
        }
      }
      return ResolvedPath{path_of(root, done), std::move(missing)};
    }
    if (!info->is_link) continue;
    if (++hops > platform::kMaxLinkHops) return fail(platform::os_error_text(file_error::too_many_links()));
    const Result<std::string, int> target = platform::read_link_target(candidate);
    if (!target) return fail(platform::os_error_text(target.error()));
    done.pop_back();
    platform::RootAndNames followed = platform::root_and_names(*target);
    if (!followed.root.empty()) {
      // A full target starts afresh; one with a root but no drive (Windows) on the link's drive.
      root = platform::is_absolute_path(*target) ? std::move(followed.root)
                                                 : platform::root_and_names(root).root;
      done.clear();
    }
    for (auto it = followed.names.rbegin(); it != followed.names.rend(); ++it)
      pending.push_back(std::move(*it));
  }
  return ResolvedPath{path_of(root, done), {}};
}

}  // namespace orvanta::folders
