// Walking a path's links on Windows: the symbolic links and junctions in its last component, read
// from their reparse data.
#include "platform/host_fs.hpp"
#include "platform/link_chain.hpp"
#include "platform/link_target.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::platform {

std::vector<std::string> link_chain(std::string_view path) {
  std::vector<std::string> chain{std::string(path)};
  if (path.find('\0') != std::string_view::npos) return chain;
  for (std::size_t hop = 0; hop < kMaxLinkHops; ++hop) {
    const Result<std::string, int> target = read_link_target(chain.back());
    if (!target || target->empty()) break;
    // A relative target is taken from the link's folder.
    const std::string& link = chain.back();
    const std::size_t separator = link.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? std::string() : link.substr(0, separator + 1);
    chain.push_back(windows_path::is_absolute(*target) ? *target : windows_path::push(folder, *target));
  }
  if (Result<std::string> canonical = canonical_path(path); canonical && *canonical != chain.back()) {
    chain.push_back(std::move(*canonical));
  }
  return chain;
}

}  // namespace orvanta::platform
