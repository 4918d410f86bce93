// The real program under Xvfb, against the stand-in cloud program: the page pairs through the
// real bridge in WebKitGTK, the person's Allow goes through the page, and a call from the cloud
// runs the allowed program. The page is driven by window_drive.js, which the program's test
// build runs after the page has loaded.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/json.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"

namespace orvanta::shell {
namespace {

using json::Json;
using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;

const std::string kAgent = ORVANTA_AGENT_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;
const std::string kDriveScript = WINDOW_DRIVE_SCRIPT;
const std::string kArtifacts = WINDOW_TEST_ARTIFACTS;

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string entries = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  while (start <= entries.size()) {
    const std::size_t end = std::min(entries.find(':', start), entries.size());
    const std::string candidate = entries.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Reads the program's standard output (or error) until a line holding `marker`; gives that
// line's text after it.
std::optional<std::string> line_after(ChildProgram& program, const std::string& marker,
                                      bool from_stderr = true, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    const std::optional<std::string> line =
        from_stderr ? program.read_error_line(left) : program.read_line(left);
    if (!line) return std::nullopt;
    if (const std::size_t at = line->find(marker); at != std::string::npos)
      return line->substr(at + marker.size());
  }
}

Json post_json(httplib::Client& cloud, const std::string& path, const Json& body) {
  const httplib::Result answer = cloud.Post(path, json::compact(body), "application/json");
  if (!answer || answer->status != 200) return Json();
  return Json::parse(answer->body, nullptr, false);
}

TEST(WindowEndToEnd, ThePagePairsAllowsAndRunsAProgramThroughTheRealBridge) {
  const std::optional<std::string> xvfb = find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed: the window test needs an X server";

  // The X server; -displayfd prints the display number it chose.
  ChildProgram display({*xvfb, "-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, {});
  const std::optional<std::string> number = display.read_line(20s);
  ASSERT_TRUE(number.has_value()) << "Xvfb did not start";
  const std::string display_name = ":" + *number;

  ChildProgram cloud_program({kCloud}, {});
  const std::optional<std::string> address = line_after(cloud_program, "listening on ", false, 20s);
  ASSERT_TRUE(address.has_value());
  const std::string cloud_url = *address;
  httplib::Client cloud(cloud_url);
  cloud.set_read_timeout(70, 0);
  ASSERT_TRUE(post_json(cloud, "/control/offers/programs",
                        Json::array({{{"name", "greet"},
                                      {"description", "Says hello"},
                                      {"command", "echo"},
                                      {"args", Json::array({{{"value", "hello"}},
                                                            {{"param", "who"}, {"description", "Who"}}})}}}))
                  .is_object());

  TempDir home;
  TempDir state;
  const testing::EnvChanges env = {
      {"DISPLAY", display_name},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"HOME", home.str()},
      {"XDG_CONFIG_HOME", home.at("config")},
      {"XDG_DATA_HOME", home.at("data")},
      {"XDG_CACHE_HOME", home.at("cache")},
      {"ORVANTA_AGENT_STATE_DIR", state.str()},
      {"ORVANTA_CLOUD_URL", cloud_url},
      {"ORVANTA_TEST_SCRIPT", kDriveScript},
      {"NO_AT_BRIDGE", "1"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
  };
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
  const Json links = Json::parse(cloud.Get("/control/links")->body);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["pairing_request"]["name"], "Desk helper");
  ASSERT_TRUE(
      post_json(cloud, "/control/confirm", {{"code", *code}, {"name", "helper"}, {"label", "Desk helper"}})
          .is_object());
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
  ASSERT_TRUE(post_json(cloud, "/control/links/" + link_id + "/calls",
                        {{"id", "c-greet"},
                         {"op", "local_run"},
                         {"args", {{"name", "greet"}, {"values", {{"who", "world"}}}}}})
                  .is_object());
  const httplib::Result results = cloud.Get("/control/results/c-greet?count=1&timeout_ms=30000");
  ASSERT_TRUE(results);
  const Json posted = Json::parse(results->body);
  ASSERT_EQ(posted.size(), 1u) << results->body;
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
