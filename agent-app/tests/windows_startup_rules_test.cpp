// The Windows rules for the local application-data folder and the program search path's extra
// folders.
#include <gtest/gtest.h>

#include "startup_paths.hpp"
#include "tests/fake_environment.hpp"

namespace orvanta::shell {
namespace {

using testing::environment_of;

const std::string kHome = "C:\\Users\\Zoë";
const std::optional<std::string> kKnown = "C:\\Users\\Zoë\\AppData\\Local";

TEST(WindowsStartupRules, LocalDataIsTheKnownFolderElseUnderTheHomeFolder) {
  EXPECT_EQ(windows::local_data_folder("D:\\Data", kHome), "D:\\Data");
  EXPECT_EQ(windows::local_data_folder(std::nullopt, kHome), "C:\\Users\\Zoë\\AppData\\Local");
  EXPECT_EQ(default_state_dir(windows::local_data_folder(kKnown, kHome)).substr(kKnown->size() + 1),
            "Orvanta Agent");
}

TEST(WindowsStartupRules, ExtraSearchFoldersInTheirOrder) {
  const struct {
    std::map<std::string, std::string> env;
    std::optional<std::string> known_local_data;
    std::vector<std::string> folders;
  } cases[] = {
      {{},
       kKnown,
       {"C:\\Users\\Zoë\\AppData\\Local\\Microsoft\\WindowsApps",
        "C:\\Users\\Zoë\\AppData\\Local\\Android\\Sdk\\platform-tools", "C:\\Users\\Zoë\\scoop\\shims"}},
      // Without the known folder, none of the two below it: the home-folder fallback is not used.
      {{}, std::nullopt, {"C:\\Users\\Zoë\\scoop\\shims"}},
      {{{"ANDROID_HOME", "D:\\sdk"}, {"ANDROID_SDK_ROOT", "E:\\sdk root\\"}},
       std::nullopt,
       {"D:\\sdk\\platform-tools", "E:\\sdk root\\platform-tools", "C:\\Users\\Zoë\\scoop\\shims"}},
      // An empty value names no folder.
      {{{"ANDROID_HOME", ""}, {"ANDROID_SDK_ROOT", "F:\\a"}},
       std::nullopt,
       {"F:\\a\\platform-tools", "C:\\Users\\Zoë\\scoop\\shims"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows::extra_search_folders(environment_of(c.env), c.known_local_data, kHome), c.folders);
  }
}

}  // namespace
}  // namespace orvanta::shell
