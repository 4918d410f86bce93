// The folders and values that start-up reads from the environment before anything else runs:
// the home folder, the local data folder, the state folder, the extra folders of the program
// search path, the cloud address override and the device name. The rules are plain functions of
// an environment lookup, so they are tested without touching the process's own environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::shell {

// Gives a variable's value, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The lookup of this process's own environment. On Windows the variables are read as UTF-16; a
// value holding an unpaired surrogate keeps it in the generalised UTF-8 form, which is not valid
// UTF-8, so that the rules that ask for valid Unicode refuse it.
EnvLookup process_environment();

inline constexpr std::string_view kStateDirVariable = "ORVANTA_AGENT_STATE_DIR";
inline constexpr std::string_view kCloudUrlVariable = "ORVANTA_CLOUD_URL";
inline constexpr std::string_view kStateFolderName = "Orvanta Agent";

// The POSIX rules, which start-up uses on Linux.

// The home folder: $HOME when it is set and not empty, else the account's entry in the user
// database (`passwd_home`, when it is not empty); nothing when neither gives one.
std::optional<std::string> home_folder(const EnvLookup& env, const std::optional<std::string>& passwd_home);

// The home folder of the account running this process in the user database, if it has one.
std::optional<std::string> passwd_home_folder();

// The local data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string local_data_folder(const EnvLookup& env, std::string_view home);

// The local data folder joined with "Orvanta Agent".
std::string default_state_dir(std::string_view local_data);

// ORVANTA_AGENT_STATE_DIR exactly as it stands when it is set, else the default state folder.
std::string state_folder(const EnvLookup& env, std::string_view default_dir);

// The extra folders of the program search path, in order: ~/Android/Sdk/platform-tools, then
// platform-tools in the folder that ANDROID_HOME names and in the one that ANDROID_SDK_ROOT
// names, each only when the variable is set and not empty.
std::vector<std::string> extra_search_folders(const EnvLookup& env, std::string_view home);

// ORVANTA_CLOUD_URL as it stands when it is set and valid UTF-8; otherwise nothing.
std::optional<std::string> cloud_url_override(const EnvLookup& env);

// The Windows rules, plain logic tested on every system.
namespace windows {

// The local application-data folder: the LocalAppData known folder when Windows gives it, else
// the home folder joined with "AppData" and "Local".
std::string local_data_folder(const std::optional<std::string>& known_local_data, std::string_view home);

// The extra folders of the program search path, in order: "Microsoft\WindowsApps" and
// "Android\Sdk\platform-tools" in the LocalAppData known folder (only when Windows gives it;
// the home-folder fallback is not used here), platform-tools in the folders that ANDROID_HOME and
// ANDROID_SDK_ROOT name (each only when set and not empty), and "scoop\shims" in the home folder.
std::vector<std::string> extra_search_folders(const EnvLookup& env,
                                              const std::optional<std::string>& known_local_data,
                                              std::string_view home);

}  // namespace windows

// The folders start-up works in, as this system gives them.
struct AccountFolders {
  std::string home;
  std::string local_data;
  std::vector<std::string> extra_search_folders;
};

// POSIX: home_folder (with the user database), local_data_folder and extra_search_folders.
// Windows: the Profile known folder as the home folder and the rules above over the LocalAppData
// known folder. Nothing when there is no home folder.
std::optional<AccountFolders> account_folders(const EnvLookup& env);

}  // namespace orvanta::shell
