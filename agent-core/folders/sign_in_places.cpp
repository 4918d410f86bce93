#include "folders/sign_in_places.hpp"

#include <string_view>

#include "platform/host_fs.hpp"

namespace orvanta::folders {
namespace {

// The folder a place is named from. (The Windows build names its Startup folder from the
// roaming application data folder the same way.)
enum class Base { Home, ConfigHome, DataHome };

struct SignInPlace {
  Base base;
  std::string_view path;  // below the base
};

// What runs at sign-in on this host: the desktop's autostart entries, the user's systemd units
// and session environment, and the start-up files of the shells and of X sessions.
constexpr SignInPlace kSignInPlaces[] = {
    {Base::ConfigHome, "autostart"},  {Base::ConfigHome, "systemd/user"},
    {Base::DataHome, "systemd/user"}, {Base::ConfigHome, "environment.d"},
    {Base::Home, ".profile"},         {Base::Home, ".bash_profile"},
    {Base::Home, ".bash_login"},      {Base::Home, ".bashrc"},
    {Base::Home, ".bash_logout"},     {Base::Home, ".zshrc"},
    {Base::Home, ".zprofile"},        {Base::Home, ".zshenv"},
    {Base::Home, ".zlogin"},          {Base::Home, ".zlogout"},
    {Base::Home, ".login"},           {Base::Home, ".cshrc"},
    {Base::Home, ".tcshrc"},          {Base::Home, ".xprofile"},
    {Base::Home, ".xsession"},        {Base::Home, ".xsessionrc"},
    {Base::Home, ".xinitrc"},
};

// The folders a base stands for: its usual place below the home folder, and the one the
// settings name when that is another full path.
std::vector<std::string> folders_of(Base base, const UserFolders& folders) {
  const bool have_home = platform::is_absolute_path(folders.home);
  std::string usual;
  const std::optional<std::string>* chosen = nullptr;
  switch (base) {
    case Base::Home:
      if (!have_home) return {};
      return {folders.home};
    case Base::ConfigHome:
      usual = platform::join_path(folders.home, ".config");
      chosen = &folders.config_home;
      break;
    case Base::DataHome:
      usual = platform::join_path(folders.home, ".local/share");
      chosen = &folders.data_home;
      break;
  }
  std::vector<std::string> found;
  if (have_home) found.push_back(usual);
  if (*chosen && platform::is_absolute_path(**chosen) &&
      (!have_home || !platform::same_path(**chosen, usual))) {
    found.push_back(**chosen);
  }
  return found;
}

}  // namespace

std::vector<std::string> sign_in_places(const UserFolders& folders) {
  std::vector<std::string> places;
  for (const SignInPlace& place : kSignInPlaces) {
    for (const std::string& base : folders_of(place.base, folders)) {
      places.push_back(platform::join_path(base, place.path));
    }
  }
  return places;
}

}  // namespace orvanta::folders
