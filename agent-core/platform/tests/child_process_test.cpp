#include "platform/child_process.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "platform/tests/child_process_fixture.hpp"
#include "programs/tests/helper/test_child.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace asio = boost::asio;
using orvanta::testing::kTestChild;
using orvanta::testing::run_task;

// Bool() gives false and true, which SetUp copies into whole_tree_ before a test's body runs.
INSTANTIATE_TEST_SUITE_P(AloneAndAsAWholeTree, EveryChildTest, ::testing::Bool());

TEST_P(EveryChildTest, ArgumentsReachTheChildUnchanged) {
  // Each text breaks under some form of quoting or expansion: an empty one disappears, a backslash
  // at the end can escape a closing quote, and $HOME or * changes if a shell reads it.
  const std::vector<std::string> args = {"a b",
                                         "",
                                         "say \"hi\"",
                                         "ends in a backslash\\",
                                         "\\\\server\\share\\",
                                         "caf\xC3\xA9 \xE2\x9C\x93",
                                         "tab\there",
                                         "line\nbreak",
                                         "--flag=$HOME",
                                         "*",
                                         "'single'",
                                         "a;b|c&d>e"};
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), args.begin(), args.end());
  EXPECT_EQ(run_json(command), json::Json(args));
}

TEST_P(EveryChildTest, ExitStatusIsTheCode) {
  for (const int code : {0, 1, 255}) {
    EXPECT_EQ(run({"exit", std::to_string(code)}).exit_code, code);
  }
}

TEST_P(EveryChildTest, StandardInputEndsAtOnce) {
  EXPECT_EQ(run({"stdin"}).standard_output, "end after 0 bytes\n");
}

TEST_P(EveryChildTest, OutputsArriveSeparately) {
  const ChildOutput output = run({"print", "to out", "to err"});
  EXPECT_EQ(output.standard_output, "to out");
  EXPECT_EQ(output.standard_error, "to err");
  EXPECT_EQ(output.exit_code, 0);
}

TEST_P(EveryChildTest, StartsInTheWorkingFolder) {
  // The temporary folder may lie behind a symbolic link, while the child reports the resolved
  // path, so the expected path is resolved too.
  const std::string folder = *platform::canonical_path(temp_.str());
  EXPECT_EQ(run({"cwd"}, kKeepAll, folder).standard_output, folder + "\n");
  EXPECT_EQ(run({"cwd"}).standard_output, utf8_from_path(std::filesystem::current_path()) + "\n");
}

TEST_P(EveryChildTest, RelativeProgramIsFoundFromTheAgentsFolder) {
  const std::filesystem::path agent_folder = std::filesystem::current_path();
  const std::filesystem::path helper = path_from_utf8(kTestChild);
  // The current folder belongs to the whole process. It is set back right after the start, before
  // any ASSERT can return, so that later tests are not affected.
  std::filesystem::current_path(helper.parent_path());
  Result<ChildProcess> child =
      ChildProcess::start(io_.get_executor(), spec(utf8_from_path(helper.filename()), {"cwd"}, temp_.str()));
  std::filesystem::current_path(agent_folder);
  ASSERT_TRUE(child.ok()) << child.error();
  const Result<ChildOutput> output = run_task(io_, wait_with_output(*child, kKeepAll));
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->standard_output, *platform::canonical_path(temp_.str()) + "\n");
}

TEST_P(EveryChildTest, TextsWithANulCannotBePassed) {
  // The length is given because a string built from the literal alone would end at the NUL, as
  // "a".
  const std::string nul("a\0b", 3);
  const std::vector<ChildSpec> specs = {
      spec(kTestChild, {"args", nul}),
      spec(kTestChild + nul, {}),
      spec(kTestChild, {}, temp_.str() + nul),
  };
  for (const ChildSpec& spec : specs) {
    Result<ChildProcess> child = ChildProcess::start(io_.get_executor(), spec);
    ASSERT_FALSE(child.ok());
    EXPECT_NE(child.error().find("NUL character"), std::string::npos) << child.error();
  }
}

TEST_P(EveryChildTest, FloodOnBothOutputsIsReadToItsEnd) {
  // Far more than a pipe holds, on both outputs: a parent that read one to its end before the
  // other could leave the child blocked for good.
  constexpr std::size_t kFiveMegabytes = 5 * 1000 * 1000;
  const ChildOutput whole = run({"flood", std::to_string(kFiveMegabytes)});
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(whole.standard_output, std::string(kFiveMegabytes, 'o'));
  EXPECT_EQ(whole.standard_error, std::string(kFiveMegabytes, 'e'));

  // With a limit the rest is still read, so the child never blocks and ends normally.
  const ChildOutput kept = run({"flood", std::to_string(kFiveMegabytes)}, 1000);
  EXPECT_EQ(kept.exit_code, 0);
  EXPECT_EQ(kept.standard_output, std::string(1000, 'o'));
  EXPECT_EQ(kept.standard_error, std::string(1000, 'e'));
}

TEST_P(EveryChildTest, DroppingTheChildKillsAndReapsIt) {
  const std::string pid_file = temp_.at("pid");
  // Declared outside the block, because the process id is needed after the child's owner is gone.
  int pid = -1;
  {
    Result<ChildProcess> child = start({"sleep", "60000", pid_file});
    ASSERT_TRUE(child.ok()) << child.error();
    pid = orvanta::testing::wait_for_pid_file(pid_file);
    // Also holds for a whole tree: pid() is the process id of the program itself, not of the
    // reaper that started it.
    ASSERT_EQ(pid, child->pid());
  }
  EXPECT_TRUE(orvanta::testing::process_gone(pid));
}

TEST_F(ChildProcessTest, KillingSparesTheChildsOwnChildren) {
  const std::string pid_file = temp_.at("grandchild");
  {
    Result<ChildProcess> child = start({"grandchild", pid_file});
    ASSERT_TRUE(child.ok()) << child.error();
    const Result<std::int32_t> status = run_task(io_, child->wait());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(*status, 0);
  }
  // The owner has been dropped by now, so a grandchild that still runs shows that neither the
  // child's end nor the drop reached it. The test has to end it itself.
  const int grandchild = orvanta::testing::wait_for_pid_file(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(orvanta::testing::process_alive(grandchild));
  orvanta::testing::kill_process(grandchild);
}

// With a grace after the child's end, a process it left holding its pipes does not hold the
// wait: what the child wrote and its exit status come back.
TEST_F(ChildProcessTest, AGraceAfterTheEndStopsReadingPipesHeldByOthers) {
  const std::string pid_file = temp_.at("grandchild");
  Result<ChildProcess> child = start({"grandchild", pid_file});
  ASSERT_TRUE(child.ok()) << child.error();
  const Result<ChildOutput> output =
      run_task(io_, wait_with_output(*child, kKeepAll, std::chrono::milliseconds(100)));
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "started\n");
  const int grandchild = orvanta::testing::wait_for_pid_file(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(orvanta::testing::process_alive(grandchild));
  orvanta::testing::kill_process(grandchild);

  // A child that closes its pipes itself ends the wait as before, with every byte read.
  const ChildOutput flooded = [&] {
    Result<ChildProcess> flood = start({"flood", "300000"});
    EXPECT_TRUE(flood.ok());
    Result<ChildOutput> read =
        run_task(io_, wait_with_output(*flood, kKeepAll, std::chrono::milliseconds(100)));
    EXPECT_TRUE(read.ok());
    return read ? *read : ChildOutput{};
  }();
  // The grace must not cut off output: all 300000 bytes of each stream arrive.
  EXPECT_EQ(flooded.standard_output.size(), 300000u);
  EXPECT_EQ(flooded.standard_error.size(), 300000u);
}

// The child and the process it started are one tree: killing it, or dropping it, ends both.
TEST_F(ChildProcessTest, EndingAWholeTreeEndsTheChildsOwnChildrenToo) {
  // A plain TEST_F gets no parameter, so the flag is set here, before start() reads it through
  // spec().
  whole_tree_ = true;
  for (const bool kill : {true, false}) {
    // Each round has file names of its own, otherwise the second would read the first one's
    // process ids.
    const std::string child_file = temp_.at(kill ? "killed-child" : "dropped-child");
    const std::string grandchild_file = temp_.at(kill ? "killed-grandchild" : "dropped-grandchild");
    // An optional lets reset() drop the owner at a chosen moment. The moved-from result is
    // destroyed before that and must not end the tree.
    std::optional<ChildProcess> child;
    {
      Result<ChildProcess> started = start({"family", child_file, grandchild_file});
      ASSERT_TRUE(started.ok()) << started.error();
      child.emplace(std::move(*started));
    }
    // Both files are awaited before the tree is ended, so that both processes are known to have
    // run.
    const int pids[] = {orvanta::testing::wait_for_pid_file(child_file),
                        orvanta::testing::wait_for_pid_file(grandchild_file)};
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0);
    if (kill) {
      ASSERT_TRUE(child->kill().ok());
      const Result<std::int32_t> status = run_task(io_, child->wait_for_tree());
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      child.reset();
    }
    for (const int pid : pids) EXPECT_TRUE(orvanta::testing::process_gone(pid)) << (kill ? "kill" : "drop");
  }
}

TEST_P(EveryChildTest, CancelledWaitLeavesTheChildOwnedAndRunning) {
  const std::string pid_file = temp_.at("pid");
  Result<ChildProcess> child = start({"sleep", "60000", pid_file});
  ASSERT_TRUE(child.ok()) << child.error();

  asio::cancellation_signal cancel;
  // Runs on the same io_context as the wait below, so the cancellation comes while that wait is
  // pending and the child is already running.
  asio::co_spawn(io_, orvanta::testing::await_pid_file(pid_file),
                 [&](std::exception_ptr, int) { cancel.emit(asio::cancellation_type::terminal); });
  // A cancelled wait throws, unlike a failed one, which gives its error in the Result.
  EXPECT_THROW(run_task(io_, child->wait(), cancel.slot()), boost::system::system_error);
  EXPECT_TRUE(orvanta::testing::process_alive(child->pid()));

  // Handed to a new owner, it can still be killed and waited for.
  ChildProcess owner = std::move(*child);
  ASSERT_TRUE(owner.kill().ok());
  const Result<std::int32_t> status = run_task(io_, owner.wait());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, orvanta::testing::kKilledStatus);
  // The process has already been reaped, so the second wait has to give the status kept from the
  // first.
  const Result<std::int32_t> again = run_task(io_, owner.wait());
  EXPECT_EQ(*again, orvanta::testing::kKilledStatus);
}

}  // namespace
}  // namespace orvanta::platform
