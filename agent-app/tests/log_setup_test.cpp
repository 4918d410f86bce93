// Where the log goes, with real processes: the shell's test helper sets up logging and writes
// one event, its standard error once a terminal and once not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;

const std::string kHelper = SHELL_TEST_HELPER;
const std::string kLine = "  INFO orvanta_agent: helper_logged mode=\"log\"";

TEST(LogSetup, WithoutATerminalTheLogFileIsEmptiedAndWritten) {
  TempDir state;
  state.write("agent.log", "an old line that must go\n");
  ChildProgram helper({kHelper, "log", state.str()}, {});
  EXPECT_EQ(helper.read_stderr(), "");
  EXPECT_EQ(helper.wait(), 0);
  const std::string log = read_file(state.at("agent.log"));
  EXPECT_EQ(log.find("old line"), std::string::npos) << log;
  ASSERT_EQ(log.size(), 27 + kLine.size() + 1) << log;  // the time, the event, one line break
  EXPECT_EQ(log.substr(27), kLine + "\n");
  EXPECT_EQ(log[26], 'Z');
}

TEST(LogSetup, TheStateFolderIsMadeForTheLog) {
  TempDir place;
  const std::string state = place.at("new/state");
  ChildProgram helper({kHelper, "log", state}, {});
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_NE(read_file(place.at("new/state/agent.log")).find(kLine), std::string::npos);
}

TEST(LogSetup, ALogFileThatCannotBeMadeDropsTheEvents) {
  TempDir state;
  std::filesystem::create_directory(state.at("agent.log"));
  ChildProgram helper({kHelper, "log", state.str()}, {});
  EXPECT_EQ(helper.read_stderr(), "");
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(state.at("agent.log")));
}

TEST(LogSetup, WithATerminalTheLinesGoThereAndTheFileStays) {
  TempDir state;
  state.write("agent.log", "kept\n");
  int terminal = -1;
  int device = -1;
  ASSERT_EQ(::openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
  ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
  ::fcntl(device, F_SETFD, FD_CLOEXEC);
  const platform::UniqueFd terminal_side(terminal);
  std::string shown;
  {
    const platform::UniqueFd device_side(device);
    ChildProgram helper({kHelper, "log", state.str()}, {}, device);
    EXPECT_EQ(helper.wait(), 0);
  }
  char buffer[512];
  for (;;) {
    pollfd entry{terminal, POLLIN, 0};
    if (::poll(&entry, 1, 2000) <= 0) break;
    const ssize_t got = ::read(terminal, buffer, sizeof(buffer));
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
    if (shown.find('\n') != std::string::npos) break;
  }
  EXPECT_NE(shown.find(kLine), std::string::npos) << shown;
  EXPECT_EQ(read_file(state.at("agent.log")), "kept\n");
}

}  // namespace
}  // namespace orvanta::shell
