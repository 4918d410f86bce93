// Where the log goes, with real processes: the shell's test helper sets up logging and writes
// one event while its standard error is no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;

const std::string kHelper = SHELL_TEST_HELPER;
// What follows the time in a log line; the time differs on each run, so the tests compare only
// from here on.
const std::string kLine = "  INFO orvanta_agent: helper_logged mode=\"log\"";

TEST(LogSetup, WithoutATerminalTheLogFileIsEmptiedAndWritten) {
  TempDir state;
  state.write("agent.log", "an old line that must go\n");
  ChildProgram helper({kHelper, "log", state.str()}, {});
  EXPECT_EQ(helper.read_stderr(), "");
  EXPECT_EQ(helper.wait(), 0);
  const std::string log = read_file(state.at("agent.log"));
  EXPECT_EQ(log.find("old line"), std::string::npos) << log;
  // Must stop the test on a wrong size: substr(27) throws on a log under 27 characters. The time
  // takes indices 0 to 26, with Z last, and the event starts at 27.
  ASSERT_EQ(log.size(), 27 + kLine.size() + 1) << log;  // the time, the event, one line break
  EXPECT_EQ(log.substr(27), kLine + "\n");
  EXPECT_EQ(log[26], 'Z');
}

TEST(LogSetup, TheStateFolderIsMadeForTheLog) {
  TempDir place;
  // Neither level of these paths exists yet, so both must be made; the second has letters of two,
  // three and four UTF-8 bytes.
  for (const std::string relative : {"new/state", "Zo\xc3\xab/\xe7\x8a\xb6\xe6\x85\x8b \xf0\x9d\x84\x9e"}) {
    const std::string state = place.at(relative);
    ChildProgram helper({kHelper, "log", state}, {});
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_NE(read_file(state + "/agent.log").find(kLine), std::string::npos) << relative;
  }
}

TEST(LogSetup, ALogFileThatCannotBeMadeDropsTheEvents) {
  TempDir state;
  // A folder under the log's name makes opening it for writing fail; the helper must still exit
  // with 0 and print nothing.
  std::filesystem::create_directory(platform::path_from_utf8(state.at("agent.log")));
  ChildProgram helper({kHelper, "log", state.str()}, {});
  EXPECT_EQ(helper.read_stderr(), "");
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(platform::path_from_utf8(state.at("agent.log"))));
}

}  // namespace
}  // namespace orvanta::shell
