// Start-up's single-instance step with real processes: the shell's test helper stands in for a
// first instance and makes the later starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"
#include "wake_client.hpp"

namespace orvanta::shell {
namespace {

using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;

const std::string kHelper = SHELL_TEST_HELPER;

bool exists(const std::string& path) { return std::filesystem::exists(platform::path_from_utf8(path)); }

// The text without the carriage returns that a Windows C runtime puts before each line break.
std::string plain_lines(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(SingleStart, ASecondStartWakesTheFirstAndEnds) {
  // A state folder whose name is not ASCII, as under a profile such as C:\Users\Zoë: handed on
  // the command line, made, locked, and its wake file written and read.
  TempDir place;
  const std::string state = place.at("Zo\xc3\xab \xe7\x8a\xb6 \xf0\x9d\x84\x9e");
  ChildProgram first({kHelper, "lock-and-wake", state}, {});
  ASSERT_EQ(first.read_line(), "ready");
  ASSERT_TRUE(exists(state + "/wake"));

  ChildProgram second({kHelper, "start", state}, {});
  EXPECT_EQ(second.read_stderr(), "");
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first.read_line(), "woken");

  first.close_stdin();
  EXPECT_EQ(first.wait(), 0);
  // The wake file stays after the first instance ends; its port is closed now, and the next
  // start is a first one.
  ASSERT_TRUE(exists(state + "/wake"));
  EXPECT_FALSE(wake_running_instance(state));
  ChildProgram next({kHelper, "start", state}, {});
  EXPECT_EQ(next.read_line(), "first");
  next.close_stdin();
  EXPECT_EQ(next.wait(), 0);
}

TEST(SingleStart, ALockHeldWithoutAnAnswerSaysItIsRunning) {
  TempDir state;
  ChildProgram holder({kHelper, "lock", state.str()}, {});
  ASSERT_EQ(holder.read_line(), "ready");
  ChildProgram second({kHelper, "start", state.str()}, {});
  EXPECT_EQ(plain_lines(second.read_stderr()), "Orvanta Agent is already running.\n");
  EXPECT_EQ(second.wait(), 0);

  // A wake file of an earlier run, whose port no longer answers: the same.
  state.write("wake", "1 0123456789abcdef0123456789abcdef");
  ChildProgram third({kHelper, "start", state.str()}, {});
  EXPECT_EQ(plain_lines(third.read_stderr()), "Orvanta Agent is already running.\n");
  EXPECT_EQ(third.wait(), 0);
}

TEST(SingleStart, AStateFolderThatCannotBeMadeEndsTheStartWithItsError) {
  TempDir place;
  const std::string file = place.write("not-a-folder", "x");
  ChildProgram start({kHelper, "start", file + "/state"}, {});
  const std::string error = start.read_stderr();
  EXPECT_TRUE(error.starts_with("The state folder " + file + "/state could not be made: ")) << error;
  EXPECT_EQ(start.wait(), 101);
}

}  // namespace
}  // namespace orvanta::shell
