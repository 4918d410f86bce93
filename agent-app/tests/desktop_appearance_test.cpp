// The window's "System" appearance follows the desktop while the program runs: GTK's own settings
// as the desktop changes them (the theme, through XSETTINGS from xsettingsd under Xvfb) and the
// settings portal's color-scheme (a stand-in portal on the test's session bus); a choice of Light
// or Dark in the window wins over both. What the page sees is its prefers-color-scheme, which
// WebKitGTK takes from the window's GTK settings.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"
#include "tests/dbus_standins.hpp"
#include "tests/desktop_session.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::TempDir;
using testing::ChildProgram;
using testing::CloudProgram;
using testing::find_program;
using testing::line_after;
using testing::StandInPortal;
using testing::TestBus;
using testing::VirtualDisplay;

const std::string kAgentTesting = ORVANTA_AGENT_TESTING_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;
const std::string kDriveScript = std::string(SHELL_TESTS_FOLDER) + "/appearance_drive.js";

TEST(Appearance, SystemFollowsTheDesktopsThemeAndThePortalWhileAChoiceWins) {
  VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed: the appearance test needs an X server";
  const std::optional<std::string> xsettingsd = find_program("xsettingsd");
  ASSERT_TRUE(xsettingsd.has_value()) << "xsettingsd is not installed (scripts/setup installs it)";
  TempDir place;
  const std::string settings = place.write("xsettings", "Net/ThemeName \"Adwaita\"\n");
  ChildProgram desktop_settings({*xsettingsd, "-c", settings}, {{"DISPLAY", display.name()}});
  ASSERT_TRUE(desktop_settings.started());
  // The desktop changes its theme: xsettingsd reads its file again on SIGHUP.
  const auto set_theme = [&](const std::string& theme) {
    place.write("xsettings", "Net/ThemeName \"" + theme + "\"\n");
    ::kill(desktop_settings.pid(), SIGHUP);
  };

  TestBus bus;
  StandInPortal portal(bus, 0);
  ASSERT_TRUE(portal.started());
  CloudProgram cloud(kCloud);
  ASSERT_TRUE(cloud.started());
  TempDir home;
  TempDir state;
  testing::EnvChanges env = testing::desktop_env(display.name(), home, state.str(), cloud.url());
  env["ORVANTA_TEST_SCRIPT"] = kDriveScript;
  ChildProgram agent({kAgentTesting}, env);
  ASSERT_TRUE(agent.started());
  // The portal's calls are answered while the test waits for the page's lines.
  const auto next_line = [&](const std::string& marker) {
    std::optional<std::string> line;
    bus.pump_until([&] { return (line = line_after(agent, marker, true, 100ms)).has_value(); }, 60s);
    return line;
  };

  EXPECT_EQ(next_line("orvanta-test: scheme "), "light");
  set_theme("Adwaita-dark");
  EXPECT_EQ(next_line("orvanta-test: scheme "), "dark");
  set_theme("Adwaita");
  EXPECT_EQ(next_line("orvanta-test: scheme "), "light");
  portal.set_color_scheme(1);
  EXPECT_EQ(next_line("orvanta-test: scheme "), "dark");
  portal.set_color_scheme(0);
  EXPECT_EQ(next_line("orvanta-test: scheme "), "light");

  // The person chooses Light: the desktop's dark setting no longer reaches the window; back on
  // System, it does at once.
  ASSERT_TRUE(next_line("orvanta-test: chose light").has_value());
  portal.set_color_scheme(1);
  EXPECT_EQ(next_line("orvanta-test: light mode scheme "), "light");
  EXPECT_EQ(next_line("orvanta-test: system mode scheme "), "dark");
}

}  // namespace
}  // namespace orvanta::shell
