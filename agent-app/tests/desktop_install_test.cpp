// The program people run and install, as it leaves the build: no test hook in it (the variable
// that drives the test build's page does nothing), and `cmake --install` puts the program, its
// menu entry and its icon in the XDG places under the prefix, the entry valid for the desktop and
// tied to the window by its class; an installed run writes its own installed path into the
// sign-in entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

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
using testing::find_program;
using testing::line_after;
using testing::VirtualDisplay;
using testing::XDesktop;

const std::string kAgent = ORVANTA_AGENT_PROGRAM;
const std::string kAgentTesting = ORVANTA_AGENT_TESTING_PROGRAM;
const std::string kCloud = STAND_IN_CLOUD_PROGRAM;
const std::string kBuild = BUILD_FOLDER;
const std::string kAutostartScript = std::string(SHELL_TESTS_FOLDER) + "/autostart_drive.js";

std::string bytes_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs a command to its end; its exit code and its standard output and error.
struct Ran {
  std::optional<int> code;
  std::string output;
};
Ran run_command(std::vector<std::string> argv) {
  ChildProgram program(argv, {});
  Ran ran;
  std::string output;
  while (std::optional<std::string> line = program.read_line(120s)) output += *line + "\n";
  ran.output = output + program.read_stderr(5s);
  ran.code = program.wait(120s);
  return ran;
}

// A value of the desktop entry's [Desktop Entry] group.
std::optional<std::string> entry_value(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + key.size() + 2;
  return entry.substr(start, entry.find('\n', start) - start);
}

class DesktopRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.started()) GTEST_SKIP() << "Xvfb is not installed: these tests need an X server";
    ASSERT_TRUE(cloud.started());
  }

  // Starts `program` with the test script that turns start at sign-in on, in a fresh home.
  std::unique_ptr<ChildProgram> start(const std::string& program, const TempDir& home, const TempDir& state) {
    testing::EnvChanges env = testing::desktop_env(display.name(), home, state.str(), cloud.url());
    env["ORVANTA_TEST_SCRIPT"] = kAutostartScript;
    return std::make_unique<ChildProgram>(std::vector<std::string>{program}, env);
  }

  VirtualDisplay display;
  CloudProgram cloud{kCloud};
};

TEST(ShippedProgram, HoldsNoTestHook) {
  // The variable's name is what the hook reads; the program people run does not hold it.
  EXPECT_EQ(bytes_of(kAgent).find("ORVANTA_TEST_SCRIPT"), std::string::npos);
  EXPECT_NE(bytes_of(kAgentTesting).find("ORVANTA_TEST_SCRIPT"), std::string::npos);
}

TEST_F(DesktopRun, TheShippedProgramIgnoresTheTestScript) {
  // The test build runs the script: start at sign-in goes on.
  TempDir testing_home;
  TempDir testing_state;
  std::unique_ptr<ChildProgram> testing_build = start(kAgentTesting, testing_home, testing_state);
  EXPECT_TRUE(line_after(*testing_build, "orvanta-test: autostart on").has_value());
  EXPECT_TRUE(std::filesystem::exists(testing_home.at("config/autostart/orvanta-agent.desktop")));

  // The shipped program shows the same page and leaves the script alone.
  TempDir home;
  TempDir state;
  std::unique_ptr<ChildProgram> shipped = start(kAgent, home, state);
  ASSERT_TRUE(file_gets(state.at("agent.log"), " INFO orvanta_agent: window_ready\n", 60s));
  std::this_thread::sleep_for(3s);  // well past the moment the test build runs its script
  EXPECT_FALSE(std::filesystem::exists(home.at("config/autostart/orvanta-agent.desktop")));
}

TEST_F(DesktopRun, AnInstallPutsTheProgramItsMenuEntryAndItsIconInTheXdgPlaces) {
  TempDir prefix;
  const Ran installed =
      run_command({find_program("cmake").value_or("cmake"), "--install", kBuild, "--prefix", prefix.str()});
  ASSERT_EQ(installed.code, 0) << installed.output;
  const std::string program = prefix.at("bin/orvanta-agent");
  EXPECT_EQ(bytes_of(program), bytes_of(kAgent));
  EXPECT_FALSE(std::filesystem::exists(prefix.at("bin/orvanta-agent-testing")));
  // The PDF reader the agent starts from its own folder lands beside it.
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix.at("bin/orvanta-pdf-text")));
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix.at("bin/orvanta-reaper")));
  const std::string icon = prefix.at("share/icons/hicolor/32x32/apps/orvanta-agent.png");
  EXPECT_TRUE(bytes_of(icon).starts_with("\x89PNG\r\n\x1a\n"));

  const std::string entry_path = prefix.at("share/applications/orvanta-agent.desktop");
  const std::string entry = read_file(entry_path);
  if (const std::optional<std::string> validate = find_program("desktop-file-validate")) {
    const Ran checked = run_command({*validate, entry_path});
    EXPECT_EQ(checked.code, 0) << checked.output;
    EXPECT_EQ(checked.output, "");
  } else {
    ADD_FAILURE() << "desktop-file-validate is not installed (scripts/setup installs it)";
  }
  EXPECT_EQ(entry_value(entry, "Exec"), "\"" + program + "\"");
  EXPECT_EQ(entry_value(entry, "Icon"), "orvanta-agent");
  EXPECT_EQ(entry_value(entry, "Name"), "Orvanta Agent");
  EXPECT_EQ(entry_value(entry, "Categories"), "Network;RemoteAccess;");
  EXPECT_EQ(entry_value(entry, "StartupWMClass"), "orvanta-agent");

  // The installed program's window carries the class the entry names.
  TempDir home;
  TempDir state;
  ChildProgram agent({program}, testing::desktop_env(display.name(), home, state.str(), cloud.url()));
  XDesktop desktop(display.name());
  ASSERT_TRUE(desktop.open());
  std::optional<Window> window;
  // Not paired: the main window is shown (GTK's own helper windows never are).
  for (int i = 0; i < 600 && !(window && desktop.is_shown(*window)); ++i) {
    window = desktop.window_titled("Orvanta Agent");
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(window.has_value());
  const auto names = desktop.window_class(*window);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->first, "orvanta-agent");
  EXPECT_EQ(names->second, "orvanta-agent");
}

TEST_F(DesktopRun, AnInstalledRunWritesItsInstalledPathIntoTheSignInEntry) {
  // The test build, installed by its own component the same way, stands in for the program so
  // that the page can turn start at sign-in on.
  TempDir prefix;
  const Ran installed = run_command({find_program("cmake").value_or("cmake"), "--install", kBuild, "--prefix",
                                     prefix.str(), "--component", "testing"});
  ASSERT_EQ(installed.code, 0) << installed.output;
  const std::string program = prefix.at("bin/orvanta-agent-testing");
  TempDir home;
  TempDir state;
  std::unique_ptr<ChildProgram> agent = start(program, home, state);
  ASSERT_TRUE(line_after(*agent, "orvanta-test: autostart on").has_value());
  const std::string entry = read_file(home.at("config/autostart/orvanta-agent.desktop"));
  EXPECT_EQ(entry_value(entry, "Exec"), "\"" + program + "\"") << entry;
}

}  // namespace
}  // namespace orvanta::shell
