// Ending the real program under Xvfb from outside: SIGTERM and SIGINT (Ctrl+C in a terminal) end
// it as the tray's Quit does, with exit code 0 and nothing from GTK on its standard error, while
// its window is shown and its tray icon is docked.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <string_view>

#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"
#include "tests/desktop_session.hpp"
#include "tests/x11_desktop.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;
using testing::CloudProgram;
using testing::file_gets;
using testing::VirtualDisplay;
using testing::XDesktop;

const std::string kAgentTesting = ORVANTA_AGENT_TESTING_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;

// Standard error without the lines about the session's accessibility bus: a loaded test machine
// may not start that bus in time for the web process, which says so whatever the program does.
std::string without_accessibility_bus(const std::string& errors) {
  std::string kept;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string_view line(errors.data() + start, end - start);
    if (line.find("a11y bus") == std::string_view::npos) kept.append(line);
    start = end;
  }
  return kept;
}

TEST(EndingTheProgram, SigtermAndSigintEndItAsQuitDoes) {
  VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed: the window tests need an X server";
  CloudProgram cloud(kCloud);
  ASSERT_TRUE(cloud.started());

  // One client of the X server for the whole test: Xvfb resets when its last client goes.
  XDesktop desktop(display.name());
  ASSERT_TRUE(desktop.open());
  ASSERT_TRUE(desktop.become_system_tray());

  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    TempDir home;
    TempDir state;
    ChildProgram agent({kAgentTesting}, testing::desktop_env(display.name(), home, state.str(), cloud.url()));
    ASSERT_TRUE(agent.started());

    const std::optional<Window> icon = desktop.docked_icon(60s);
    ASSERT_TRUE(icon.has_value()) << "no tray icon asked to be docked";
    desktop.embed(*icon);
    // The page has read its first status: the window is up and working.
    ASSERT_TRUE(file_gets(state.at("agent.log"), "orvanta_agent: window_ready", 60s))
        << read_file(state.at("agent.log"));

    ASSERT_EQ(::kill(agent.pid(), signal), 0);
    EXPECT_EQ(agent.wait(30s), 0);
    const std::string errors = without_accessibility_bus(agent.read_stderr(2s));
    EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("WARNING"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace orvanta::shell
