#include "startup_paths.hpp"

#include "base/text.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

std::string default_state_dir(std::string_view local_data) {
  return platform::join_path(local_data, kStateFolderName);
}

std::string state_folder(const EnvLookup& env, std::string_view default_dir) {
  if (std::optional<std::string> chosen = env(kStateDirVariable)) return *chosen;
  return std::string(default_dir);
}

std::optional<std::string> cloud_url_override(const EnvLookup& env) {
  std::optional<std::string> value = env(kCloudUrlVariable);
  if (value && !text::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace orvanta::shell
