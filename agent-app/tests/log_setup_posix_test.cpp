// Where the log goes when the standard error stream is a POSIX terminal, with a real process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"

namespace orvanta::shell {
namespace {

using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;

const std::string kHelper = SHELL_TEST_HELPER;
const std::string kLine = "  INFO orvanta_agent: helper_logged mode=\"log\"";

TEST(LogSetup, WithATerminalTheLinesGoThereAndTheFileStays) {
  TempDir state;
  // Old text in the file shows whether logging to a terminal empties or extends it.
  state.write("agent.log", "kept\n");
  int terminal = -1;
  int device = -1;
  ASSERT_EQ(::openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
  ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
  ::fcntl(device, F_SETFD, FD_CLOEXEC);
  const platform::UniqueFd terminal_side(terminal);
  std::string shown;
  {
    // The test's own device side closes once the helper has exited, before the reading starts.
    const platform::UniqueFd device_side(device);
    ChildProgram helper({kHelper, "log", state.str()}, {}, device);
    EXPECT_EQ(helper.wait(), 0);
  }
  char buffer[512];
  // The first line break ends the reading, as one event is one line; 2 s of silence or a failed
  // read end it too, so a silent helper cannot hang the test.
  for (;;) {
    pollfd entry{terminal, POLLIN, 0};
    if (::poll(&entry, 1, 2000) <= 0) break;
    const ssize_t got = ::read(terminal, buffer, sizeof(buffer));
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
    if (shown.find('\n') != std::string::npos) break;
  }
  // The line break is left out of the search: a terminal's default output settings turn it into
  // \r\n.
  EXPECT_NE(shown.find(kLine), std::string::npos) << shown;
  EXPECT_EQ(read_file(state.at("agent.log")), "kept\n");
}

}  // namespace
}  // namespace orvanta::shell
