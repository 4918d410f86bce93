// The places where this PC starts what it finds when the person signs in (or opens a shell): a
// file written there runs as the person at the next sign-in. The one list of them is the table
// in sign_in_places.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvanta::folders {

// The person's folders that the places are named from.
struct UserFolders {
  std::string home;
  std::optional<std::string> config_home;  // XDG_CONFIG_HOME, when set
  std::optional<std::string> data_home;    // XDG_DATA_HOME, when set
};

// The full paths of this host's sign-in start places (folders and files), for the folders given.
// A folder of the desktop's own (like ~/.config) counts both where the settings put it and at its
// usual place, since the sign-in may see other settings than this program.
std::vector<std::string> sign_in_places(const UserFolders& folders);

}  // namespace orvanta::folders
