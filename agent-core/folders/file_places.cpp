#include "folders/file_places.hpp"

#include "base/ascii.hpp"
#include "folders/confined_fs.hpp"
#include "platform/host_fs.hpp"
#include "platform/host_paths.hpp"

namespace orvanta::folders {
namespace {

std::vector<std::string> names_of(std::string_view path) {
  std::vector<std::string> names;
  for (const std::string_view name : platform::host_path_names(path)) names.emplace_back(name);
  return names;
}

}  // namespace

PathChain path_chain(std::string_view path) {
  PathChain chain;
  chain.names = names_of(path);
  std::string prefix = "/";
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
  anchor_ = platform::file_identity("/");
  tail_ = names_of(path);
}

bool Place::holds(const PathChain& chain) const {
  if (!anchor_) return false;
  for (std::size_t k = 0; k < chain.identities.size(); ++k) {
    if (chain.identities[k] != anchor_) continue;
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
