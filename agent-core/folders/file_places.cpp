/*
 * Decides whether one path is, or lies inside, a place by comparing file system identities and not
 * spelling. A Place keeps the identity of its deepest existing part and the names still missing
 * below it; path_chain records the identity at each step of a path, and holds looks for the first
 * in the second.
 */
#include "folders/file_places.hpp"

#include "base/ascii.hpp"
#include "folders/confined_fs.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

PathChain path_chain(std::string_view path) {
  PathChain chain;
  // From the path's own root: "/" on POSIX, its drive or share on Windows.
  platform::RootAndNames split = platform::root_and_names(path);
  chain.names = std::move(split.names);
  std::string prefix = std::move(split.root);
  chain.identities.push_back(platform::file_identity(prefix));
  for (const std::string& name : chain.names) {
    prefix = platform::join_path(prefix, name);
    // Below a part that does not exist nothing does.
    chain.identities.push_back(chain.identities.back() ? platform::file_identity(prefix) : std::nullopt);
  }
  return chain;
}

Place::Place(std::string_view path) {
  if (Result<ResolvedPath> resolved = resolve_following_links(path)) {
    anchor_ = platform::file_identity(resolved->existing);
    if (anchor_) {
      tail_ = std::move(resolved->missing);
      return;
    }
  }
  platform::RootAndNames split = platform::root_and_names(path);
  anchor_ = platform::file_identity(split.root);
  tail_ = std::move(split.names);
}

bool Place::holds(const PathChain& chain) const {
  // Without this, a missing anchor would equal the empty identities of a chain's missing parts.
  if (!anchor_) return false;
  for (std::size_t k = 0; k < chain.identities.size(); ++k) {
    if (chain.identities[k] != anchor_) continue;
    // With the anchor at k = 2 and tail {"x"}, the names home, a, X, f leave rest = 2, and X
    // matches x, so the path is inside.
    const std::size_t rest = chain.names.size() - k;
    if (rest < tail_.size()) continue;
    bool within = true;
    for (std::size_t i = 0; i < tail_.size() && within; ++i) {
      within = ascii::equal_ignoring_case(chain.names[k + i], tail_[i]);
    }
    if (within) return true;
  }
  return false;
}

}  // namespace orvanta::folders
