// Where the log goes on Windows when the standard error stream is a named pipe: the pipe of an
// MSYS or Cygwin terminal takes the lines and agent.log keeps what it held; any other pipe is no
// terminal. (A console of its own cannot be shown under Wine without a display: there the new
// console's handle answers no console mode.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/wide_text_windows.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;
using testing::UniqueHandle;

const std::string kHelper = SHELL_TEST_HELPER;
const std::string kLine = "  INFO orvanta_agent: helper_logged mode=\"log\"";

// Everything that waits in the pipe now.
std::string drain(HANDLE pipe) {
  std::string shown;
  char buffer[512];
  DWORD available = 0;
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
    shown.append(buffer, got);
  }
  return shown;
}

TEST(LogSetupWindows, OnlyATerminalsPipeTakesTheLines) {
  const struct {
    std::wstring pipe;
    bool terminal;
  } cases[] = {
      {L"msys-0123456789abcdef-pty7-to-master", true},
      {L"cygwin-0123456789abcdef-pty0-to-master-nat", true},
      {L"orvanta-log-test-" + std::to_wstring(::GetCurrentProcessId()), false},
  };
  for (const auto& c : cases) {
    TempDir state;
    state.write("agent.log", "kept\n");
    const std::wstring name = L"\\\\.\\pipe\\" + c.pipe;
    const UniqueHandle server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_NE(server.get(), INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const UniqueHandle client(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE);
    {
      ChildProgram helper({kHelper, "log", state.str()}, {}, client.get());
      EXPECT_EQ(helper.wait(), 0);
    }
    const std::string shown = drain(server.get());
    const std::string log = read_file(state.at("agent.log"));
    if (c.terminal) {
      EXPECT_NE(shown.find(kLine + "\n"), std::string::npos) << shown;
      EXPECT_EQ(log, "kept\n");
    } else {
      EXPECT_EQ(shown, "");
      EXPECT_NE(log.find(kLine), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace orvanta::shell
