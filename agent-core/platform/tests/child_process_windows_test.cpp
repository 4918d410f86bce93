// The child processes' Windows side: 32-bit exit codes, the system's error codes, the handles a
// child inherits, and the command line's raw last argument.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/child_process.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "platform/tests/child_process_fixture.hpp"
#include "programs/tests/helper/test_child.hpp"
#include "testing/temp_dir.hpp"

#include <windows.h>

namespace orvanta::platform {
namespace {

using orvanta::testing::kTestChild;
using orvanta::testing::run_task;

INSTANTIATE_TEST_SUITE_P(AloneAndAsAWholeTree, EveryChildTest, ::testing::Bool());

TEST_P(EveryChildTest, ExitCodesAreTheir32BitsReadAsSigned) {
  const std::vector<std::pair<std::string, std::int32_t>> cases = {{"2147483647", 2147483647},
                                                                   {"2147483648", -2147483647 - 1},
                                                                   {"3221225477", -1073741819},
                                                                   {"4294967295", -1}};
  for (const auto& [code, status] : cases) EXPECT_EQ(run({"exit", code}).exit_code, status) << code;
}

TEST_P(EveryChildTest, StartFailuresGiveTheSystemsErrorText) {
  const std::string not_a_program = temp_.write("plain.exe", "not a program\n");
  struct Case {
    std::string program;
    std::optional<std::string> folder;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {temp_.at("missing.exe"), std::nullopt, ERROR_FILE_NOT_FOUND},
      {kTestChild, temp_.at("no such folder"), ERROR_DIRECTORY},
      {kTestChild, not_a_program, ERROR_DIRECTORY},
      {not_a_program, std::nullopt, ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    Result<ChildProcess> child = ChildProcess::start(io_.get_executor(), spec(c.program, {}, c.folder));
    ASSERT_FALSE(child.ok()) << c.program;
    EXPECT_EQ(child.error(), orvanta::testing::system_error_text(static_cast<int>(c.error))) << c.program;
  }
}

// A handle that the agent made inheritable, as a library might, stays in the agent: once the
// agent closes its write end, the pipe is broken although the child still runs.
TEST_P(EveryChildTest, NoHandleOfTheAgentLeaks) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inherited, 0));
  const std::string pid_file = temp_.at("pid");
  Result<ChildProcess> child = start({"sleep", "60000", pid_file});
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_GT(orvanta::testing::wait_for_pid_file(pid_file), 0);
  ::CloseHandle(write_end);
  DWORD available = 0;
  EXPECT_FALSE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  ::CloseHandle(read_end);
}

TEST_P(EveryChildTest, StandardInputIsTheCallersFile) {
  const std::string input = temp_.write("input", std::string("a\x1A\r\nb", 5));
  HANDLE file = ::CreateFileW(path_from_utf8(input).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ChildSpec with_input = spec(kTestChild, {"stdin"});
  with_input.standard_input = reinterpret_cast<std::intptr_t>(file);
  Result<ChildProcess> child = ChildProcess::start(io_.get_executor(), with_input);
  ::CloseHandle(file);
  ASSERT_TRUE(child.ok()) << child.error();
  const Result<ChildOutput> output = run_task(io_, wait_with_output(*child, kKeepAll));
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->standard_output, "end after 5 bytes\n");
}

// cmd reads its command raw: the last argument goes onto the line inside one pair of quotes,
// with nothing escaped, so its own quotes split it as the C runtime reads them.
TEST_P(EveryChildTest, ARawLastArgumentGoesOntoTheLineAsItIs) {
  ChildSpec raw = spec(kTestChild, {"args", "x\" \"y"});
  raw.last_argument = LastArgument::RawInQuotes;
  Result<ChildProcess> child = ChildProcess::start(io_.get_executor(), raw);
  ASSERT_TRUE(child.ok()) << child.error();
  const Result<ChildOutput> output = run_task(io_, wait_with_output(*child, kKeepAll));
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(json::Json::parse(output->standard_output), json::Json({"x", "y"}));
  EXPECT_EQ(run_json({"args", "x\" \"y"}), json::Json({"x\" \"y"}));
}

}  // namespace
}  // namespace orvanta::platform
