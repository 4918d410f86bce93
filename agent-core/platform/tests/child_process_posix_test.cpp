// The child processes' POSIX side: signals, descriptors, sessions, the system's error numbers,
// and the ways a command leaves processes behind that the reaper still holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/child_process.hpp"
#include "platform/host_fs.hpp"
#include "platform/tests/child_process_fixture.hpp"
#include "programs/tests/helper/test_child.hpp"
#include "testing/process_marks.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace asio = boost::asio;
using orvanta::testing::kTestChild;
using orvanta::testing::run_task;

INSTANTIATE_TEST_SUITE_P(AloneAndAsAWholeTree, EveryChildTest, ::testing::Bool());

TEST_P(EveryChildTest, ExitStatusOfASignalIsTheNegatedSignal) {
  for (const int signal : {9, 15, 6}) {
    EXPECT_EQ(run({"signal", std::to_string(signal)}).exit_code, -signal) << signal;
  }
}

TEST_P(EveryChildTest, NoDescriptorOfTheAgentLeaks) {
  // Descriptors opened without close-on-exec, as a library might, still stay in the agent.
  const int plain_file = ::open("/dev/null", O_RDONLY);
  int plain_pipe[2];
  ASSERT_GE(plain_file, 0);
  ASSERT_EQ(::pipe(plain_pipe), 0);

  const json::Json seen = run_json({"fds"});
  EXPECT_EQ(seen["fds"], json::Json({0, 1, 2}));
  EXPECT_EQ(seen["stdin"], "/dev/null");

  ::close(plain_file);
  ::close(plain_pipe[0]);
  ::close(plain_pipe[1]);
}

TEST_P(EveryChildTest, ChildLeadsASessionOfItsOwn) {
  const json::Json ids = run_json({"session"});
  EXPECT_EQ(ids["sid"], ids["pid"]);
  EXPECT_NE(ids["sid"].get<int>(), ::getsid(0));
}

TEST_P(EveryChildTest, StartFailuresGiveTheSystemsErrorText) {
  const std::string not_executable = temp_.write("plain.txt", "text");
  const std::string not_a_program = temp_.write("garbage", "not a program\n");
  ::chmod(not_a_program.c_str(), 0755);
  struct Case {
    std::string program;
    std::optional<std::string> folder;
    int error_number;
  };
  const std::vector<Case> cases = {
      {temp_.at("missing"), std::nullopt, ENOENT}, {kTestChild, temp_.at("no such folder"), ENOENT},
      {kTestChild, not_executable, ENOTDIR},       {not_executable, std::nullopt, EACCES},
      {temp_.str(), std::nullopt, EACCES},         {not_a_program, std::nullopt, ENOEXEC},
  };
  for (const Case& c : cases) {
    Result<ChildProcess> child = ChildProcess::start(io_.get_executor(), spec(c.program, {}, c.folder));
    ASSERT_FALSE(child.ok()) << c.program;
    EXPECT_EQ(child.error(), platform::os_error_text(c.error_number)) << c.program;
  }
}

// Waits until a living process carries `mark` (with `alive` false: until none does); gives
// whether it came to that.
bool comes_to(const std::string& mark, bool alive) {
  const auto give_up = std::chrono::steady_clock::now() + orvanta::testing::kPatience;
  while (orvanta::testing::process_with_argument(mark) != alive) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(orvanta::testing::kPollStep);
  }
  return true;
}

class WholeTreeTest : public ChildProcessTest {
 protected:
  void SetUp() override { whole_tree_ = true; }

  // A command that leaves a process behind in one of the ways that no process group holds: the
  // process carries `mark` among its arguments.
  struct Escape {
    std::string name;
    std::string mark;
    ChildSpec command;
  };

  std::vector<Escape> escapes() {
    const auto shell = [&](const std::string& script) { return spec("/bin/sh", {"-c", script}); };
    std::vector<Escape> made;
    const auto add = [&](std::string name, std::string mark, ChildSpec command) {
      made.push_back({std::move(name), std::move(mark), std::move(command)});
    };
    std::string mark = orvanta::testing::unique_sleep_seconds();
    add("a session of its own, waited for", mark, shell("setsid sleep " + mark + " & wait"));
    mark = orvanta::testing::unique_sleep_seconds();
    add("a session of its own, not waited for", mark, shell("setsid -f sleep " + mark));
    mark = orvanta::testing::unique_sleep_seconds();
    add("a session of its own, outputs closed", mark,
        shell("setsid -f sleep " + mark + " </dev/null >/dev/null 2>&1"));
    mark = orvanta::testing::unique_sleep_seconds();
    add("a shell that ended first", mark, shell("(sleep 0.1; exec sleep " + mark + ") & exit 0"));
    mark = orvanta::testing::unique_sleep_seconds();
    add("a shell that signals the reaper to end", mark,
        shell("kill -TERM $PPID; kill -HUP $PPID; kill -INT $PPID; setsid sleep " + mark + " & wait"));
    // Through the shell, so that the mark is no argument of the reaper's own.
    mark = temp_.at("detached-" + std::to_string(made.size()));
    add("fork, new session, fork", mark, shell("'" + kTestChild + "' detach '" + mark + "'"));
    return made;
  }
};

// However the command left its processes behind, each way of ending its tree ends every one.
TEST_F(WholeTreeTest, EveryEndOfATreeEndsWhatItsCommandLeftBehind) {
  const std::vector<std::string> ends = {"kill", "drop", "the agent ends"};
  for (const std::string& end : ends) {
    for (const Escape& escape : escapes()) {
      const std::string label = escape.name + ", " + end;
      if (end == "the agent ends") {
        // An agent that holds the tree and is killed itself, with no chance to clean up.
        const pid_t agent = ::fork();
        ASSERT_GE(agent, 0);
        if (agent == 0) {
          asio::io_context io;
          Result<ChildProcess> held = ChildProcess::start(io.get_executor(), escape.command);
          if (!held) ::_exit(1);
          for (;;) ::pause();
        }
        ASSERT_TRUE(comes_to(escape.mark, true)) << label;
        ::kill(agent, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(agent, &status, 0), agent);
        EXPECT_TRUE(comes_to(escape.mark, false)) << label;
        continue;
      }
      std::optional<ChildProcess> child;
      {
        Result<ChildProcess> started = ChildProcess::start(io_.get_executor(), escape.command);
        ASSERT_TRUE(started.ok()) << label << ": " << started.error();
        child.emplace(std::move(*started));
      }
      ASSERT_TRUE(comes_to(escape.mark, true)) << label;
      if (end == "kill") {
        ASSERT_TRUE(child->kill().ok()) << label;
        const Result<std::int32_t> status = run_task(io_, child->wait_for_tree());
        EXPECT_TRUE(status.ok()) << label;
        // The tree's end comes after its last process has ended.
        EXPECT_FALSE(orvanta::testing::process_with_argument(escape.mark)) << label;
      } else {
        child.reset();
        EXPECT_TRUE(comes_to(escape.mark, false)) << label;
      }
    }
  }
}

// A tree runs until its last process has ended, not only its first; the status is the first's.
TEST_F(WholeTreeTest, ATreeRunsUntilItsLastProcessHasEnded) {
  const std::string go = temp_.at("go");
  Result<ChildProcess> child = ChildProcess::start(
      io_.get_executor(),
      spec("/bin/sh", {"-c", "sh -c 'while [ ! -e \"$0\" ]; do sleep 0.02; done' '" + go + "' & exit 3"}));
  ASSERT_TRUE(child.ok()) << child.error();
  const Result<std::int32_t> shell = run_task(io_, child->wait());
  ASSERT_TRUE(shell.ok()) << shell.error();
  EXPECT_EQ(*shell, 3);
  ASSERT_TRUE(comes_to(go, true));

  temp_.write("go", "");
  const Result<std::int32_t> tree = run_task(io_, child->wait_for_tree());
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(*tree, 3);
  EXPECT_FALSE(orvanta::testing::process_with_argument(go));
  EXPECT_TRUE(child->kill().ok());  // nothing is left to end: no error
}

}  // namespace
}  // namespace orvanta::platform
