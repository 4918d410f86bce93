#include "platform/host_paths.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::platform {

const PathFlavor& host_path_flavor() { return windows_path::flavor(); }

std::vector<std::string_view> host_path_names(std::string_view path) {
  return windows_path::parse(path).names;
}

}  // namespace orvanta::platform
