#include "platform/windows_paths.hpp"
#include "startup_paths.hpp"

namespace orvanta::shell::windows {

namespace {

namespace windows_path = platform::windows_path;

std::string joined(std::string_view folder, std::initializer_list<std::string_view> names) {
  std::string path(folder);
  for (const std::string_view name : names) path = windows_path::join(path, name);
  return path;
}

}  // namespace

std::string local_data_folder(const std::optional<std::string>& known_local_data, std::string_view home) {
  if (known_local_data) return *known_local_data;
  return joined(home, {"AppData", "Local"});
}

std::vector<std::string> extra_search_folders(const EnvLookup& env,
                                              const std::optional<std::string>& known_local_data,
                                              std::string_view home) {
  std::vector<std::string> folders;
  if (known_local_data) {
    folders.push_back(joined(*known_local_data, {"Microsoft", "WindowsApps"}));
    folders.push_back(joined(*known_local_data, {"Android", "Sdk", "platform-tools"}));
  }
  for (const std::string_view variable : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
    // An empty value names no folder; joined, it would make a relative entry of the search path.
    if (std::optional<std::string> sdk = env(variable); sdk && !sdk->empty()) {
      folders.push_back(joined(*sdk, {"platform-tools"}));
    }
  }
  folders.push_back(joined(home, {"scoop", "shims"}));
  return folders;
}

}  // namespace orvanta::shell::windows
