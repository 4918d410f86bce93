// The real program under Xvfb, against the stand-in cloud program: the page pairs through the
// real bridge in WebKitGTK, the person's Allow goes through the page, and a call from the cloud
// runs the allowed program. The page is driven by window_drive.js, which the program's test
// build runs after the page has loaded.
#include <gtest/gtest.h>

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

using json::Json;
using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;
using testing::CloudProgram;
using testing::find_program;
using testing::line_after;
using testing::VirtualDisplay;

const std::string kAgent = ORVANTA_AGENT_TESTING_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;
const std::string kDriveScript = WINDOW_DRIVE_SCRIPT;
const std::string kArtifacts = WINDOW_TEST_ARTIFACTS;

TEST(WindowEndToEnd, ThePagePairsAllowsAndRunsAProgramThroughTheRealBridge) {
  VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed: the window test needs an X server";
  const std::string display_name = display.name();

  CloudProgram cloud(kCloud);
  ASSERT_TRUE(cloud.started());
  const std::string cloud_url = cloud.url();
  ASSERT_TRUE(cloud
                  .post("/control/offers/programs",
                        Json::array({{{"name", "greet"},
                                      {"description", "Says hello"},
                                      {"command", "echo"},
                                      {"args", Json::array({{{"value", "hello"}},
                                                            {{"param", "who"}, {"description", "Who"}}})}}}))
                  .is_object());

  TempDir home;
  TempDir state;
  testing::EnvChanges env = testing::desktop_env(display_name, home, state.str(), cloud_url);
  env["ORVANTA_TEST_SCRIPT"] = kDriveScript;

  // Its standard error is a pipe, not a terminal: the events go to agent.log, and the page's
  // console lines come through the pipe.
  ChildProgram agent({kAgent}, env);
  ASSERT_TRUE(agent.started());

  // The bridge's refusals, as the page sees them.
  EXPECT_EQ(line_after(agent, "orvanta-test: keyless call refused: "),
            "Only Orvanta Agent's own page may use its commands.");
  EXPECT_EQ(line_after(agent, "orvanta-test: unknown command refused: "),
            "text Orvanta Agent has no command `Status`.");
  EXPECT_EQ(line_after(agent, "orvanta-test: mistyped argument refused: "),
            "text The command `set_paused` needs `paused` as true or false.");
  EXPECT_EQ(line_after(agent, "orvanta-test: themes "), "null null null");
  EXPECT_EQ(line_after(agent, "orvanta-test: status "), "unpaired autostart false");
  EXPECT_EQ(line_after(agent, "orvanta-test: still at "), "orvanta://app/index.html");

  // The page asks for a pairing; the person confirms the code in the cloud.
  const std::optional<std::string> code = line_after(agent, "orvanta-test: code shown ");
  ASSERT_TRUE(code.has_value());
  const Json links = cloud.get("/control/links");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["pairing_request"]["name"], "Desk helper");
  ASSERT_TRUE(cloud.confirm(*code, "helper", "Desk helper"));
  ASSERT_TRUE(line_after(agent, "orvanta-test: paired").has_value());
  ASSERT_TRUE(line_after(agent, "orvanta-test: allowed").has_value());

  std::filesystem::create_directories(kArtifacts);
  if (const std::optional<std::string> import = find_program("import")) {
    std::this_thread::sleep_for(1500ms);  // the X server's copy of the window follows its page late

    ChildProgram shot({*import, "-display", display_name, "-window", "root", kArtifacts + "/window.png"}, {});
    EXPECT_EQ(shot.wait(30s), 0);
  }

  // The cloud asks for the allowed program; the result arrives at the cloud.
  const std::string link_id = links[0]["id"];
  ASSERT_TRUE(cloud
                  .post("/control/links/" + link_id + "/calls",
                        {{"id", "c-greet"},
                         {"op", "local_run"},
                         {"args", {{"name", "greet"}, {"values", {{"who", "world"}}}}}})
                  .is_object());
  const Json posted = cloud.get("/control/results/c-greet?count=1&timeout_ms=30000");
  ASSERT_EQ(posted.size(), 1u) << posted;
  EXPECT_EQ(posted[0], (Json{{"ok", true},
                             {"result", {{"exit_code", 0}, {"stdout", "hello world\n"}, {"stderr", ""}}}}));

  // A second start shows the running window and ends at once, quietly.
  ChildProgram second({kAgent}, env);
  EXPECT_EQ(second.read_stderr(), "");
  EXPECT_EQ(second.wait(), 0);

  const std::string log = read_file(state.at("agent.log"));
  EXPECT_NE(log.find("  INFO orvanta_agent: agent_starting version=\"0.2.0\" state_dir=" + state.str() +
                     " cloud=" + cloud_url + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" INFO orvanta_agent: window_ready\n"), std::string::npos) << log;
  EXPECT_NE(log.find("program_allowed program=\"greet\""), std::string::npos) << log;
}

}  // namespace
}  // namespace orvanta::shell
