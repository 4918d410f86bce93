// The run command on a machine without a session bus or a Secret Service, as a fresh headless
// machine or a login over SSH has it: scripts/run says so in its first lines, starts the agent in
// a D-Bus session of its own with a keyring for that run, and the agent pairs with the stand-in
// cloud (the link secret is written to that keyring). The script runs the build made already.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"
#include "tests/desktop_session.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::TempDir;
using testing::ChildProgram;
using testing::CloudProgram;
using testing::find_program;
using testing::line_after;

const std::string kProject = PROJECT_FOLDER;
const std::string kAgentTesting = ORVANTA_AGENT_TESTING_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;
const std::string kPairScript = std::string(SHELL_TESTS_FOLDER) + "/pair_drive.js";

TEST(RunScript, WithoutASessionBusTheAgentPairsInASessionOfItsOwn) {
  if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the run command needs it headless";
  // A build folder of the layout the script starts from: the program's test build (so that the
  // page can be driven) and the stand-in cloud.
  TempDir build;
  std::filesystem::create_directories(build.at("agent-app"));
  std::filesystem::create_directories(build.at("tools"));
  std::filesystem::create_symlink(kAgentTesting, build.at("agent-app/orvanta-agent"));
  std::filesystem::create_symlink(kCloud, build.at("tools/stand-in-cloud"));
  TempDir home;
  TempDir state;
  TempDir runtime;
  const testing::EnvChanges env = {
      {"ORVANTA_RUN_BUILD", build.str()},
      {"DBUS_SESSION_BUS_ADDRESS", ""},  // no session bus
      {"XDG_RUNTIME_DIR", runtime.str()},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"ORVANTA_CLOUD_URL", std::nullopt},
      {"HOME", home.str()},
      {"XDG_CONFIG_HOME", home.at("config")},
      {"XDG_DATA_HOME", home.at("data")},
      {"ORVANTA_AGENT_STATE_DIR", state.str()},
      {"ORVANTA_TEST_SCRIPT", kPairScript},
      {"NO_AT_BRIDGE", "1"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
  };
  ChildProgram run({find_program("bash").value_or("/bin/bash"), kProject + "/scripts/run"}, env);
  ASSERT_TRUE(run.started());

  EXPECT_EQ(
      run.read_line(30s),
      "No Secret Service answers on this session's D-Bus: the agent runs in a D-Bus session of its own");
  EXPECT_EQ(run.read_line(),
            "with a keyring for this run only, so a pairing made now lasts until the agent quits.");
  std::optional<std::string> cloud_url = line_after(run, "The stand-in cloud listens on ", false, 60s);
  ASSERT_TRUE(cloud_url.has_value());
  cloud_url->pop_back();  // the sentence's full stop

  // Pairing writes the link secret: it is the step that failed without a Secret Service.
  const std::optional<std::string> code = line_after(run, "orvanta-test: code shown ");
  ASSERT_TRUE(code.has_value()) << "the page showed no pairing code";
  httplib::Client cloud(*cloud_url);
  const httplib::Result confirmed =
      cloud.Post("/control/confirm", R"({"code":")" + *code + R"(","name":"helper","label":"Helper"})",
                 "application/json");
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->status, 200);
  EXPECT_TRUE(line_after(run, "orvanta-test: paired").has_value());

  // Stopping the script stops the agent with its bus and keyring.
  ::kill(run.pid(), SIGTERM);
  EXPECT_TRUE(run.wait(30s).has_value());
}

}  // namespace
}  // namespace orvanta::shell
