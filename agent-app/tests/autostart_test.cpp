#include "autostart.hpp"
#include "autostart_entry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"
#include "tests/fake_environment.hpp"

namespace orvanta::shell {
namespace {

using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::environment_of;

TEST(AutostartEntryPath, UnderTheConfigFolder) {
  EXPECT_EQ(autostart_entry_path(environment_of({{"HOME", "/home/ana"}})),
            "/home/ana/.config/autostart/orvanta-agent.desktop");
  EXPECT_EQ(autostart_entry_path(environment_of({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}})),
            "/cfg/autostart/orvanta-agent.desktop");
  EXPECT_EQ(autostart_entry_path(environment_of({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "cfg"}})),
            "/home/ana/.config/autostart/orvanta-agent.desktop");
  EXPECT_EQ(autostart_entry_path(environment_of({})), std::nullopt);
}

TEST(AutostartEntryText, QuotesTheProgramForTheExecKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/orvanta-agent", "Exec=\"/usr/bin/orvanta-agent\"\n"},
      {"/opt/Orvanta Agent/orvanta-agent", "Exec=\"/opt/Orvanta Agent/orvanta-agent\"\n"},
      {"/opt/a\"b/$x`y", "Exec=\"/opt/a\\\\\"b/\\\\$x\\\\`y\"\n"},
      {"/opt/back\\slash", "Exec=\"/opt/back\\\\\\\\slash\"\n"},
      {"/opt/100%/agent", "Exec=\"/opt/100%%/agent\"\n"},
  };
  for (const auto& [path, exec_line] : cases) {
    Result<std::string> entry = autostart_entry_text(path);
    ASSERT_TRUE(entry) << path;
    EXPECT_TRUE(entry->starts_with("[Desktop Entry]\nType=Application\nName=Orvanta Agent\n")) << *entry;
    EXPECT_NE(entry->find("\n" + exec_line), std::string::npos) << *entry;
  }
  for (const std::string bad : {"/opt/two\nlines", "/opt/tab\there", "/opt/bad\xFF"}) {
    EXPECT_FALSE(autostart_entry_text(bad)) << bad;
  }
}

class AutostartTest : public ::testing::Test {
 protected:
  TempDir home;
  TempDir config;
  EnvLookup env = environment_of({{"HOME", home.str()}, {"XDG_CONFIG_HOME", config.str()}});
  std::string entry = config.at("autostart/orvanta-agent.desktop");
};

TEST_F(AutostartTest, TurningOnWritesTheRunningProgramAndOffRemovesIt) {
  EXPECT_FALSE(autostart_enabled(env));
  ASSERT_TRUE(apply_autostart(env, true));
  EXPECT_TRUE(autostart_enabled(env));
  const Result<std::string> program = running_program_path();
  ASSERT_TRUE(program);
  EXPECT_EQ(read_file(entry), *autostart_entry_text(*program));
  EXPECT_FALSE(std::filesystem::exists(entry + ".part"));

  // On again refreshes the entry.
  config.write("autostart/orvanta-agent.desktop", "[Desktop Entry]\nExec=/old/path\n");
  ASSERT_TRUE(apply_autostart(env, true));
  EXPECT_EQ(read_file(entry), *autostart_entry_text(*program));

  ASSERT_TRUE(apply_autostart(env, false));
  EXPECT_FALSE(autostart_enabled(env));
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Off when it is off already changes nothing.
  EXPECT_TRUE(apply_autostart(env, false));
  EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(AutostartTest, AnEntryThatIsNotTextCountsAsOffAndStays) {
  config.write("autostart/orvanta-agent.desktop", "not \xFF text");
  EXPECT_FALSE(autostart_enabled(env));
  EXPECT_TRUE(apply_autostart(env, false));
  EXPECT_EQ(read_file(entry), "not \xFF text");

  std::filesystem::remove(entry);
  std::filesystem::create_directories(entry);
  EXPECT_FALSE(autostart_enabled(env));
  EXPECT_TRUE(apply_autostart(env, false));
  EXPECT_TRUE(std::filesystem::is_directory(entry));
}

TEST_F(AutostartTest, AFailureToTurnOnIsThePersonsSentence) {
  // The configuration folder is a file: the autostart folder cannot be made.
  const std::string blocked = home.write("config-file", "x");
  const EnvLookup blocked_env = environment_of({{"HOME", home.str()}, {"XDG_CONFIG_HOME", blocked}});
  Status<> on = apply_autostart(blocked_env, true);
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().starts_with("Start at sign-in could not be turned on: ")) << on.error();
  EXPECT_NE(on.error().find("(os error "), std::string::npos) << on.error();
}

TEST_F(AutostartTest, AFailureToTurnOffIsThePersonsSentence) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may delete entries of a read-only folder";
  ASSERT_TRUE(apply_autostart(env, true));
  ::chmod(config.at("autostart").c_str(), 0500);
  Status<> off = apply_autostart(env, false);
  ::chmod(config.at("autostart").c_str(), 0700);
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().starts_with("Start at sign-in could not be turned off: ")) << off.error();
}

}  // namespace
}  // namespace orvanta::shell
