#include "secrets/secret_entry_name.hpp"

#include <cstddef>

#include "base/digest.hpp"
#include "platform/host_paths.hpp"

namespace orvanta::secrets {

namespace {
constexpr std::size_t suffix_digits = 16;
}  // namespace

std::string secret_entry_name(const platform::PathFlavor& flavor, std::string_view state_dir,
                              std::string_view default_state_dir) {
  std::string name(default_secret_entry_name);
  if (flavor.same_path(state_dir, default_state_dir)) {
    return name;
  }
  name += ' ';
  name += sha256_hex(state_dir).substr(0, suffix_digits);
  return name;
}

std::string secret_entry_name(std::string_view state_dir, std::string_view default_state_dir) {
  return secret_entry_name(platform::host_path_flavor(), state_dir, default_state_dir);
}

}  // namespace orvanta::secrets
