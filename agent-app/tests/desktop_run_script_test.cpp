// The run command on a machine without a session bus or a Secret Service, as a fresh headless
// machine or a login over SSH has it: scripts/run says so in its first lines, starts the agent in
// a D-Bus session of its own with a keyring for that run, and the agent pairs with the stand-in
// cloud (the link secret is written to that keyring). The script runs the build made already.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/json.hpp"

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

// A build folder of the layout the script starts from: the program's test build (so that the
// page can be driven) and the stand-in cloud.
struct RunBuild : TempDir {
  RunBuild() {
    std::filesystem::create_directories(at("agent-app"));
    std::filesystem::create_directories(at("tools"));
    std::filesystem::create_symlink(kAgentTesting, at("agent-app/orvanta-agent"));
    std::filesystem::create_symlink(kCloud, at("tools/stand-in-cloud"));
  }
};

TEST(RunScript, WithoutASessionBusTheAgentPairsInASessionOfItsOwn) {
  if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the run command needs it headless";
  const RunBuild build;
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
            "with a keyring of its own, kept in " + state.str() + ".run/keyring for the next run.");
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
  EXPECT_EQ(run.wait(30s), 0);
}

// The environment of the run command on a headless machine without a session bus, against a
// cloud of the test's own.
testing::EnvChanges headless_env(const TempDir& build, const TempDir& home, const TempDir& state,
                                 const TempDir& runtime, const std::string& cloud_url) {
  return {
      {"ORVANTA_RUN_BUILD", build.str()},
      {"DBUS_SESSION_BUS_ADDRESS", ""},
      {"XDG_RUNTIME_DIR", runtime.str()},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"ORVANTA_CLOUD_URL", cloud_url},
      {"HOME", home.str()},
      {"XDG_CONFIG_HOME", home.at("config")},
      {"XDG_DATA_HOME", home.at("data")},
      {"ORVANTA_AGENT_STATE_DIR", state.str()},
      {"NO_AT_BRIDGE", "1"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
  };
}

// How many polls the cloud has had.
int poll_count(CloudProgram& cloud) {
  const json::Json requests = cloud.get("/control/requests");
  return requests.is_object() ? requests["counts"].value("poll", 0) : 0;
}

TEST(RunScript, ASecondRunShowsTheFirstRunsStepsAndTheKeyringOutlivesTheRun) {
  if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the run command needs it headless";
  const RunBuild build;
  CloudProgram cloud(kCloud);
  ASSERT_TRUE(cloud.started());
  TempDir home;
  TempDir state;
  TempDir runtime;
  const std::string script = kProject + "/scripts/run";
  const std::string bash = find_program("bash").value_or("/bin/bash");

  testing::EnvChanges pairing = headless_env(build, home, state, runtime, cloud.url());
  pairing["ORVANTA_TEST_SCRIPT"] = kPairScript;
  ChildProgram first({bash, script}, pairing);
  ASSERT_TRUE(first.started());
  const std::optional<std::string> display =
      line_after(first, "the agent's window is on the virtual display ", false);
  ASSERT_TRUE(display.has_value());
  const std::optional<std::string> code = line_after(first, "orvanta-test: code shown ");
  ASSERT_TRUE(code.has_value()) << "the page showed no pairing code";
  ASSERT_TRUE(cloud.confirm(*code, "helper", "Helper"));
  ASSERT_TRUE(line_after(first, "orvanta-test: paired").has_value());

  // A second run while the first runs says so and shows the first run's steps.
  ChildProgram second({bash, script}, headless_env(build, home, state, runtime, cloud.url()));
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.read_line(),
            "Orvanta Agent already runs from an earlier 'bash scripts/run' for the state folder " +
                state.str() + ".");
  EXPECT_EQ(second.read_line(), "That run's steps:");
  EXPECT_EQ(second.read_line(), "No display: the agent's window is on the virtual display " + *display);
  EXPECT_EQ(second.read_line(), "  See it:  import -window root -display " +
                                    display->substr(0, display->find(' ')) + " shot.png");
  EXPECT_EQ(second.wait(30s), 0);

  // SIGTERM ends the agent as Quit does, and the run with it.
  ::kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.wait(30s), 0);

  // The next run finds the link secret in the kept keyring: the agent polls its link again
  // instead of forgetting the pairing.
  const int polls = poll_count(cloud);
  ChildProgram third({bash, script}, headless_env(build, home, state, runtime, cloud.url()));
  ASSERT_TRUE(third.started());
  bool polled = false;
  for (int i = 0; i < 300 && !polled; ++i) {
    polled = poll_count(cloud) > polls;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(polled) << "the agent of the next run did not poll its link\n"
                      << orvanta::testing::read_file(state.at("agent.log"));
  ::kill(third.pid(), SIGTERM);
  EXPECT_EQ(third.wait(30s), 0);
}

}  // namespace
}  // namespace orvanta::shell
