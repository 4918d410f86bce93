// The adb runner against the stand-in adb: what one run gives back, its failures, its time-out,
// a server left holding adb's pipes, and adb killed with a dropped run.
#include "android/adb_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "android/tests/standin_adb_support.hpp"
#include "base/tests/host_error_texts.hpp"

namespace orvanta::android {
namespace {

using json::Json;
using testing::answer;
using testing::Args;
using namespace std::chrono_literals;

class AdbRunnerTest : public ::testing::Test {
 protected:
  AdbResult run(Args args, std::chrono::milliseconds timeout = 20s) {
    return testing::run_on(runtime.executor(), runner(std::move(args), timeout));
  }

  async::Runtime runtime{2, 2};
  testing::StandinAdb adb;
  AdbRunner runner{adb.program()};
};

TEST_F(AdbRunnerTest, KeepsStandardOutputWholeAndTrimsStandardError) {
  adb.plan({{"rules",
             Json::array({answer({"x"}, {{"stdout", std::string("a\0b\n\n", 5)}, {"stderr", "  oops\r\n"}}),
                          answer({"y"}, {{"stdout", "out"}, {"stderr", "err\xFF\n"}, {"exit", 1}})})}});
  const AdbResult fine = run({"x"});
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(fine->stdout_bytes, std::string("a\0b\n\n", 5));
  EXPECT_EQ(fine->stderr_text, "oops");
  EXPECT_TRUE(fine->success);

  // A failing adb is an output, not a text.
  const AdbResult failed = run({"y"});
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_EQ(failed->stdout_bytes, "out");
  EXPECT_EQ(failed->stderr_text, "err\xEF\xBF\xBD");
  EXPECT_FALSE(failed->success);
  EXPECT_EQ(adb.calls(), (std::vector<Args>{{"x"}, {"y"}}));
}

TEST_F(AdbRunnerTest, NothingRunsUntilTheRunIsAwaited) {
  Args devices{"devices"};
  async::Task<AdbResult> pending = runner(std::move(devices), 20s);
  EXPECT_TRUE(adb.calls().empty());
  ASSERT_TRUE(testing::run_on(runtime.executor(), std::move(pending)));
  EXPECT_EQ(adb.calls(), (std::vector<Args>{{"devices"}}));
  // One runner serves any number of runs, and no time-out that is too long for the clock.
  ASSERT_TRUE(run({"devices"}, std::chrono::milliseconds::max()));
  EXPECT_EQ(adb.calls().size(), 2u);
}

TEST_F(AdbRunnerTest, AnAdbThatCannotStartIsAText) {
  const AdbRunner missing(adb.folder().at("nowhere/adb"));
  Args devices{"devices"};
  const AdbResult result = testing::run_on(runtime.executor(), missing(std::move(devices), 20s));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "adb could not be run: " + testing::no_such_path_text());
}

TEST_F(AdbRunnerTest, ARunPastItsTimeOutIsStopped) {
  adb.plan(
      {{"rules", Json::array({answer({"-s", "emulator-5554", "shell", "sleep"}, {{"sleep_ms", 60000}})})}});
  const AdbResult result = run({"-s", "emulator-5554", "shell", "sleep"}, 300ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "adb took too long and was stopped.");
  const std::optional<int> pid = adb.pid_in("adb-run.pid");
  ASSERT_TRUE(pid);
  EXPECT_TRUE(testing::process_gone(*pid));
}

// The first adb call of a session starts adb's server, which keeps adb's outputs open for as
// long as it runs; the run ends with adb itself, not with the server.
TEST_F(AdbRunnerTest, AServerLeftHoldingThePipesDoesNotHoldTheRun) {
  adb.plan({{"rules", Json::array({answer({"devices"}, {{"stdout", "List of devices attached\nemu\tdevice\n"},
                                                        {"stderr", "* daemon started successfully\n"},
                                                        {"daemon_ms", 120000}})})}});
  const AdbResult result = run({"devices"}, 30s);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->stdout_bytes, "List of devices attached\nemu\tdevice\n");
  EXPECT_EQ(result->stderr_text, "* daemon started successfully");
  EXPECT_TRUE(result->success);
  EXPECT_TRUE(adb.pid_in("adb-daemon.pid"));  // the server still runs; the fixture ends it
}

TEST_F(AdbRunnerTest, ADroppedRunKillsAdb) {
  adb.plan({{"rules", Json::array({answer({"hang"}, {{"sleep_ms", 60000}})})}});
  auto waiting = [](const AdbRunner* adb_runner) -> async::Task<void> {
    Args hang{"hang"};
    const AdbResult ignored = co_await (*adb_runner)(std::move(hang), std::chrono::hours(1));
    (void)ignored;
  };
  const async::TaskHandle task = async::spawn(runtime.executor(), waiting(&runner));
  std::optional<int> pid;
  for (int i = 0; i < 1000 && !pid; ++i) {
    std::this_thread::sleep_for(10ms);
    pid = adb.pid_in("adb-run.pid");
  }
  ASSERT_TRUE(pid);
  task.abort();
  EXPECT_TRUE(testing::process_gone(*pid));
}

TEST_F(AdbRunnerTest, ShellCommandsStayOneArgument) {
  const AdbResult result =
      testing::run_on(runtime.executor(), adb_shell(runner, "emulator-5554", "echo 'a b'; ls", 20));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(adb.calls(), (std::vector<Args>{{"-s", "emulator-5554", "shell", "echo 'a b'; ls"}}));
}

}  // namespace
}  // namespace orvanta::android
