#include "startup_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/text.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

namespace {

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> home_folder(const EnvLookup& env, const std::optional<std::string>& passwd_home) {
  if (std::optional<std::string> home = non_empty(env("HOME"))) return home;
  return non_empty(passwd_home);
}

std::optional<std::string> passwd_home_folder() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  return non_empty(std::string(found->pw_dir));
}

std::string local_data_folder(const EnvLookup& env, std::string_view home) {
  // The base directory rules ignore a relative value.
  if (std::optional<std::string> data = env("XDG_DATA_HOME"); data && platform::is_absolute_path(*data)) {
    return *data;
  }
  return platform::join_path(platform::join_path(home, ".local"), "share");
}

std::vector<std::string> extra_search_folders(const EnvLookup& env, std::string_view home) {
  std::vector<std::string> folders;
  folders.push_back(platform::join_path(platform::join_path(platform::join_path(home, "Android"), "Sdk"),
                                        "platform-tools"));
  for (std::string_view variable : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
    // An empty value names no folder; joined, it would make a relative entry of the search path.
    if (std::optional<std::string> sdk = non_empty(env(variable))) {
      folders.push_back(platform::join_path(*sdk, "platform-tools"));
    }
  }
  return folders;
}

std::optional<AccountFolders> account_folders(const EnvLookup& env) {
  std::optional<std::string> home = home_folder(env, passwd_home_folder());
  if (!home) return std::nullopt;
  std::string local_data = local_data_folder(env, *home);
  std::vector<std::string> extra = extra_search_folders(env, *home);
  return AccountFolders{std::move(*home), std::move(local_data), std::move(extra)};
}

}  // namespace orvanta::shell
