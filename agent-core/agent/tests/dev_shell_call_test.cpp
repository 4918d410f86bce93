#include "agent/dev_shell_call.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/dev_job_call.hpp"
#include "agent/dispatch.hpp"
#include "agent/jobs.hpp"
#include "agent/results.hpp"
#include "agent/tests/dev_shell_call_fixture.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "platform/host_fs.hpp"
#include "programs/program_resolution.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {

using state::State;
using state::update_state;

namespace {

using json::Json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(DevShellTest, EachShellGetsItsArgumentsAndTheCommandUnchanged) {
  struct Case {
    Json shell;
    std::vector<std::string> leading;
  };
  const std::vector<Case> cases = {
      {nullptr, kPowerShellArgs},  {" PowerShell ", kPowerShellArgs},
      {"", kPowerShellArgs},       {"PWSH", {"-NoProfile", "-NonInteractive", "-Command"}},
      {"cmd", {"/d", "/s", "/c"}},
  };
  for (const Case& c : cases) {
    Json args{{"command", "  @args \"a & b\"  "}};
    if (!c.shell.is_null()) args["shell"] = c.shell;
    std::vector<std::string> expected = c.leading;
    expected.push_back("  @args \"a & b\"  ");
    const Json given = seen(args);
    EXPECT_EQ(given["args"], Json(expected)) << c.shell;
    EXPECT_EQ(given["cwd"], home.str());
  }
  EXPECT_EQ(seen(Json{{"command", "@args"}, {"cwd", " work "}})["cwd"], home.at("work"));
  EXPECT_EQ(seen(Json{{"command", "@args"}, {"cwd", home.at("work")}})["cwd"], home.at("work"));
}

TEST_F(DevShellTest, RefusesBadArgumentsBeforeAnythingRuns) {
  testing::LogCapture log;
  struct Case {
    Json args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {Json{{"command", "   "}}, "Give the 'command' to run: 1 to 20000 characters."},
      {Json{{"command", "echo"}, {"cwd", "notes.txt"}}, "There is no folder " + home.at("notes.txt") + "."},
      {Json{{"command", "echo"}, {"timeout_secs", 221}},
       "'timeout_secs' is 1 to 220: run a longer command in the background."},
      {Json{{"command", "echo"}, {"shell", "bash"}}, "'bash' is not a shell here: powershell, pwsh or cmd."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.args), c.refusal) << c.args;
  EXPECT_TRUE(log.events("dev_shell").empty());
}

TEST_F(DevShellTest, AShellThatIsNotOnThisPCIsExplained) {
  const testing::TempDir only_cmd;
  install_shell(only_cmd, "cmd");
  const std::string search_path = search_path_with(only_cmd.str());
  agent = make_agent(search_path);
  for (const std::string shell : {"pwsh", "powershell", ""}) {
    const std::string program = shell.empty() ? "powershell" : shell;
    EXPECT_EQ(refusal(Json{{"command", "@args"}, {"shell", shell}}),
              programs::explain_missing_program(program, search_path));
  }
  EXPECT_EQ(seen(Json{{"command", "@args"}, {"shell", "cmd"}})["args"][0], "/d");
}

}  // namespace
}  // namespace orvanta::agent
