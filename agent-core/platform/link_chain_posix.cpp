// Walking a path's symbolic links with lstat and readlink.
#include <sys/stat.h>

#include <optional>

#include "platform/host_fs.hpp"
#include "platform/link_chain.hpp"
#include "platform/link_target.hpp"

namespace orvanta::platform {
namespace {

// The target of the link at `path`, or none when `path` is no link (or cannot be read).
std::optional<std::string> link_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  Result<std::string, int> target = read_link_target(path);
  if (!target) return std::nullopt;
  return std::move(*target);
}

// A link's target as a path of its own: an absolute target as it is, a relative one from the
// folder that holds the link.
std::string from_link_folder(const std::string& link, const std::string& target) {
  if (target.starts_with('/')) return target;
  const std::size_t separator = link.rfind('/');
  if (separator == std::string::npos) return target;
  return join_path(link.substr(0, separator == 0 ? 1 : separator), target);
}

}  // namespace

std::vector<std::string> link_chain(std::string_view path) {
  std::vector<std::string> chain{std::string(path)};
  if (path.find('\0') != std::string_view::npos) return chain;
  for (std::size_t hop = 0; hop < kMaxLinkHops; ++hop) {
    const std::optional<std::string> target = link_target(chain.back());
    if (!target || target->empty()) break;
    chain.push_back(from_link_folder(chain.back(), *target));
  }
  if (Result<std::string> canonical = canonical_path(path); canonical && *canonical != chain.back()) {
    chain.push_back(std::move(*canonical));
  }
  return chain;
}

}  // namespace orvanta::platform
