// The tray of the real program under Xvfb, as the desktop's panels meet it. With a
// StatusNotifierWatcher and a host on the session bus (a stand-in of the test's own) the program
// registers a StatusNotifierItem whose properties and com.canonical.dbusmenu menu the test reads
// and uses as a panel does; without a host the XEmbed status icon docks in a stand-in system tray
// instead, and a left click on it shows the window. With neither, closing the window minimises it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"
#include "tests/dbus_standins.hpp"
#include "tests/desktop_session.hpp"
#include "tests/x11_desktop.hpp"

namespace orvanta::shell {
namespace {

using json::Json;
using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;
using testing::CloudProgram;
using testing::file_gets;
using testing::ItemClient;
using testing::line_after;
using testing::MenuEntry;
using testing::StandInWatcher;
using testing::TestBus;
using testing::VirtualDisplay;
using testing::XDesktop;

const std::string kAgent = ORVANTA_AGENT_PROGRAM;
const std::string kAgentTesting = ORVANTA_AGENT_TESTING_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;
const std::string kPairScript = std::string(SHELL_TESTS_FOLDER) + "/pair_drive.js";

const std::string kStatusIconChosen = "orvanta_agent: tray_chosen kind=\"status_icon\"";
const std::string kItemChosen = "orvanta_agent: tray_chosen kind=\"status_notifier\"";

std::vector<std::string> labels_of(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> labels;
  for (const MenuEntry& entry : menu) labels.push_back(entry.type == "separator" ? "-" : entry.label);
  return labels;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.started()) GTEST_SKIP() << "Xvfb is not installed: the tray tests need an X server";
    ASSERT_TRUE(desktop.open());
    ASSERT_TRUE(bus.connection() != nullptr);
    ASSERT_TRUE(cloud.started());
  }

  testing::EnvChanges env() { return testing::desktop_env(display.name(), home, state.str(), cloud.url()); }

  // The main window, once it is shown (not paired: it starts shown; GTK's own helper windows
  // never are).
  std::optional<Window> main_window() {
    std::optional<Window> window;
    bus.pump_until([&] {
      window = desktop.window_titled("Orvanta Agent");
      return window && desktop.is_shown(*window);
    });
    return window;
  }

  VirtualDisplay display;
  XDesktop desktop{display.name()};
  TestBus bus;
  CloudProgram cloud{kCloud};
  TempDir home;
  TempDir state;
};

TEST_F(TrayTest, WithoutAWatcherTheStatusIconDocksAndALeftClickShowsTheWindow) {
  ASSERT_TRUE(desktop.become_system_tray());
  ChildProgram agent({kAgent}, env());
  ASSERT_TRUE(agent.started());

  const std::optional<Window> icon = desktop.docked_icon(60s);
  ASSERT_TRUE(icon.has_value()) << "no tray icon asked to be docked";
  EXPECT_EQ(desktop.window_class(*icon),
            std::make_pair(std::string("orvanta-agent"), std::string("orvanta-agent")));
  desktop.embed(*icon);

  EXPECT_TRUE(file_gets(state.at("agent.log"), kStatusIconChosen)) << read_file(state.at("agent.log"));

  // Not paired: the window starts shown. Its close button hides it; a left click on the icon
  // brings it back.
  const std::optional<Window> window = main_window();
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(desktop.wait_shown(*window, true));
  desktop.request_close(*window);
  ASSERT_TRUE(desktop.wait_shown(*window, false));
  desktop.click(*icon, 1);
  EXPECT_TRUE(desktop.wait_shown(*window, true)) << "a left click on the tray icon did not show the window";
  // Docking the icon upset nothing in GTK.
  EXPECT_EQ(agent.read_stderr(1s).find("CRITICAL"), std::string::npos);
}

TEST_F(TrayTest, WithNoTrayAtAllClosingTheWindowMinimisesItInsteadOfHidingIt) {
  ChildProgram agent({kAgent}, env());
  ASSERT_TRUE(agent.started());
  EXPECT_TRUE(file_gets(state.at("agent.log"), kStatusIconChosen)) << read_file(state.at("agent.log"));

  const std::optional<Window> window = main_window();
  ASSERT_TRUE(window.has_value());
  desktop.watch_window_manager_requests();
  desktop.request_close(*window);
  EXPECT_TRUE(desktop.wait_minimise_request(*window)) << "closing did not ask to minimise the window";
  EXPECT_FALSE(desktop.wait_shown(*window, false, 1s))
      << "the window was hidden with no tray to bring it back";
}

TEST_F(TrayTest, WithAHostTheItemShowsTheMenuTheWaitingCountAndOpensThePausesAndQuits) {
  StandInWatcher watcher(bus, true);
  ASSERT_TRUE(watcher.started());
  testing::EnvChanges changes = env();
  changes["ORVANTA_TEST_SCRIPT"] = kPairScript;
  ChildProgram agent({kAgentTesting}, changes);
  ASSERT_TRUE(agent.started());

  ASSERT_TRUE(bus.pump_until([&] { return !watcher.items().empty(); }, 60s)) << "no item registered";
  ItemClient item(bus, watcher.items()[0].service, watcher.items()[0].path);
  EXPECT_EQ(item.property("Id"), "orvanta-agent");
  EXPECT_EQ(item.property("Status"), "Active");
  EXPECT_EQ(item.property("Category"), "ApplicationStatus");
  EXPECT_EQ(item.property("IconName"), "orvanta-agent");
  const std::optional<std::string> icon_folder = item.property("IconThemePath");
  ASSERT_TRUE(icon_folder.has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(*icon_folder + "/orvanta-agent.png")) << *icon_folder;
  EXPECT_EQ(item.property("Title"), "Orvanta Agent: not paired");
  EXPECT_EQ(labels_of(item.menu()), (std::vector<std::string>{"Open Orvanta Agent", "Pause running programs",
                                                              "-", "Quit Orvanta Agent"}));
  EXPECT_TRUE(file_gets(state.at("agent.log"), kItemChosen)) << read_file(state.at("agent.log"));

  // Pair, then two offers wait for the person: the count is in the title.
  const std::optional<std::string> code = line_after(agent, "orvanta-test: code shown ");
  ASSERT_TRUE(code.has_value());
  ASSERT_TRUE(cloud.confirm(*code, "helper", "Tray helper"));
  ASSERT_TRUE(line_after(agent, "orvanta-test: paired").has_value());
  ASSERT_TRUE(cloud
                  .post("/control/offers/programs", Json::array({
                                                        {{"name", "greet"},
                                                         {"description", "Says hello"},
                                                         {"command", "echo"},
                                                         {"args", Json::array()}},
                                                        {{"name", "list"},
                                                         {"description", "Lists files"},
                                                         {"command", "ls"},
                                                         {"args", Json::array()}},
                                                    }))
                  .is_object());
  EXPECT_TRUE(bus.pump_until([&] {
    return item.property("Title") == "Orvanta Agent: 2 waiting for you to allow";
  })) << item.property("Title").value_or("(none)");

  // Pause and resume from the menu.
  ASSERT_TRUE(item.click("Pause running programs"));
  EXPECT_TRUE(bus.pump_until([&] { return item.property("Title") == "Orvanta Agent: paused"; }));
  EXPECT_TRUE(bus.pump_until([&] { return labels_of(item.menu()).at(1) == "Resume running programs"; }));
  ASSERT_TRUE(item.click("Resume running programs"));
  EXPECT_TRUE(bus.pump_until([&] { return labels_of(item.menu()).at(1) == "Pause running programs"; }));

  // The window: hidden by its close button, shown by the panel's activation and by Open.
  const std::optional<Window> window = main_window();
  ASSERT_TRUE(window.has_value());
  ASSERT_TRUE(desktop.wait_shown(*window, true));
  desktop.request_close(*window);
  ASSERT_TRUE(desktop.wait_shown(*window, false));
  ASSERT_TRUE(item.secondary_activate());
  EXPECT_TRUE(desktop.wait_shown(*window, true)) << "the item's activation did not show the window";
  desktop.request_close(*window);
  ASSERT_TRUE(desktop.wait_shown(*window, false));
  ASSERT_TRUE(item.click("Open Orvanta Agent"));
  EXPECT_TRUE(desktop.wait_shown(*window, true)) << "Open did not show the window";

  // Quit ends the program.
  ASSERT_TRUE(item.click("Quit Orvanta Agent"));
  EXPECT_EQ(agent.wait(30s), 0);
  // The status icon never stood in.
  EXPECT_EQ(read_file(state.at("agent.log")).find(kStatusIconChosen), std::string::npos)
      << read_file(state.at("agent.log"));
}

TEST_F(TrayTest, AWatcherWithoutAHostLeavesItToTheStatusIconUntilAHostComes) {
  ASSERT_TRUE(desktop.become_system_tray());
  StandInWatcher watcher(bus, false);
  ASSERT_TRUE(watcher.started());
  ChildProgram agent({kAgent}, env());
  ASSERT_TRUE(agent.started());

  EXPECT_TRUE(desktop.docked_icon(60s).has_value()) << "no tray icon asked to be docked";
  ASSERT_TRUE(bus.pump_until([&] { return !watcher.items().empty(); }, 60s)) << "no item registered";
  EXPECT_TRUE(file_gets(state.at("agent.log"), kStatusIconChosen)) << read_file(state.at("agent.log"));

  // A panel starts: the item takes over.
  watcher.set_host(true);
  bool chosen = false;
  bus.pump_until([&] { return chosen = file_gets(state.at("agent.log"), kItemChosen, 0ms); });
  EXPECT_TRUE(chosen) << read_file(state.at("agent.log"));
}

}  // namespace
}  // namespace orvanta::shell
