/*
 * Checks how start-up picks its folders, cloud address and device name, using made-up environments
 * so that the variables of the machine running the tests do not matter. Each environment is built
 * from a map by environment_of and handed to the function under test, while the home folder, user
 * database entry and computer name go in as plain values. Only the last check asks the real
 * machine, for its host name.
 */
#include "startup_paths.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device_name.hpp"
#include "tests/fake_environment.hpp"

namespace orvanta::shell {
namespace {

using testing::environment_of;

TEST(HomeFolder, ComesFromHomeElseTheUserDatabase) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> passwd;
    std::optional<std::string> home;
  };
  // An empty HOME counts as unset, so the second row falls through to the user database. An empty
  // database entry counts as none too: the result is nullopt, never an empty path.
  const std::vector<Case> cases = {
      {{{"HOME", "/home/ana"}}, "/home/other", "/home/ana"},
      {{{"HOME", ""}}, "/home/ana", "/home/ana"},
      {{}, "/home/ana", "/home/ana"},
      {{}, "", std::nullopt},
      {{}, std::nullopt, std::nullopt},
      {{{"HOME", ""}}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(home_folder(environment_of(c.env), c.passwd), c.home);
}

TEST(StateFolder, IsTheVariableAsItStandsElseUnderLocalData) {
  const std::string home = "/home/ana";
  EXPECT_EQ(local_data_folder(environment_of({}), home), "/home/ana/.local/share");
  EXPECT_EQ(local_data_folder(environment_of({{"XDG_DATA_HOME", "/data"}}), home), "/data");
  // A relative or empty XDG_DATA_HOME is passed over, which keeps the data folder independent of
  // the working directory.
  EXPECT_EQ(local_data_folder(environment_of({{"XDG_DATA_HOME", "relative/data"}}), home),
            "/home/ana/.local/share");
  EXPECT_EQ(local_data_folder(environment_of({{"XDG_DATA_HOME", ""}}), home), "/home/ana/.local/share");

  const std::string fallback = default_state_dir("/home/ana/.local/share");
  EXPECT_EQ(fallback, "/home/ana/.local/share/Orvanta Agent");
  EXPECT_EQ(state_folder(environment_of({}), fallback), fallback);
  // Unlike XDG_DATA_HOME, this variable is taken unchecked: spaces stay, relative paths stay, and
  // a set but empty value gives "" instead of the fallback.
  for (const std::string chosen : {"/tmp/agent state", "  spaced  ", "relative/dir", ""}) {
    EXPECT_EQ(state_folder(environment_of({{"ORVANTA_AGENT_STATE_DIR", chosen}}), fallback), chosen);
  }
}

TEST(ExtraSearchFolders, AndroidFoldersInOrder) {
  const std::string home = "/home/ana";
  EXPECT_EQ(extra_search_folders(environment_of({}), home),
            std::vector<std::string>{"/home/ana/Android/Sdk/platform-tools"});
  // The trailing slash of "/srv/sdk/" must not double in the joined path.
  EXPECT_EQ(extra_search_folders(
                environment_of({{"ANDROID_HOME", "/opt/sdk"}, {"ANDROID_SDK_ROOT", "/srv/sdk/"}}), home),
            (std::vector<std::string>{"/home/ana/Android/Sdk/platform-tools", "/opt/sdk/platform-tools",
                                      "/srv/sdk/platform-tools"}));
  // An empty ANDROID_HOME adds no entry; joined as it stands, it would give "/platform-tools" at
  // the root.
  EXPECT_EQ(
      extra_search_folders(environment_of({{"ANDROID_HOME", ""}, {"ANDROID_SDK_ROOT", "/srv/sdk"}}), home),
      (std::vector<std::string>{"/home/ana/Android/Sdk/platform-tools", "/srv/sdk/platform-tools"}));
}

TEST(CloudUrlOverride, IsTheValueWhenItIsUtf8) {
  EXPECT_EQ(cloud_url_override(environment_of({})), std::nullopt);
  EXPECT_EQ(cloud_url_override(environment_of({{"ORVANTA_CLOUD_URL", " http://127.0.0.1:9 "}})),
            " http://127.0.0.1:9 ");
  EXPECT_EQ(cloud_url_override(environment_of({{"ORVANTA_CLOUD_URL", ""}})), "");
  // The byte 0xFF never occurs in UTF-8, so the whole value is dropped as if unset.
  EXPECT_EQ(cloud_url_override(environment_of({{"ORVANTA_CLOUD_URL", "https://bad\xFF"}})), std::nullopt);
}

TEST(DeviceName, ComputerNameElseHostNameElsePc) {
  struct Case {
    std::optional<std::string> computer_name;
    std::optional<std::string> host;
    std::string name;
  };
  // Blankness only decides whether a name is used: "  Desk PC " keeps its spaces, while a tab plus
  // the ideographic space U+3000 counts as blank.
  const std::vector<Case> cases = {
      {"DESK-7", "desk", "DESK-7"},
      {"  Desk PC ", "desk", "  Desk PC "},
      {"   ", "desk", "desk"},
      {"\t\u3000", std::nullopt, "PC"},
      {"", "", "PC"},
      {std::nullopt, "build-host", "build-host"},
      {"bad\xFF", "desk", "desk"},
      {std::nullopt, std::nullopt, "PC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_device_name(c.computer_name, c.host), c.name) << c.name;
  }
  const std::optional<std::string> this_host = host_name();
  ASSERT_TRUE(this_host.has_value());
  EXPECT_FALSE(this_host->empty());
}

}  // namespace
}  // namespace orvanta::shell
