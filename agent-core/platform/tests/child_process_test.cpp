#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/host_fs.hpp"
#include "programs/tests/helper/test_child.hpp"
#include "testing/process_marks.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace asio = boost::asio;
using orvanta::testing::kTestChild;
using orvanta::testing::run_task;

constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

class ChildProcessTest : public ::testing::Test {
 protected:
  ChildSpec spec(std::string program, std::vector<std::string> args,
                 std::optional<std::string> folder = std::nullopt) const {
    ChildSpec made{std::move(program), std::move(args), std::move(folder)};
    if (whole_tree_) made.reaper_program = ORVANTA_REAPER_PROGRAM;
    return made;
  }

  Result<ChildProcess> start(std::vector<std::string> args,
                             std::optional<std::string> folder = std::nullopt) {
    return ChildProcess::start(io_.get_executor(), spec(kTestChild, std::move(args), std::move(folder)));
  }

  // Starts the stand-in and waits for it with both outputs; the start must succeed.
  ChildOutput run(std::vector<std::string> args, std::size_t keep_limit = kKeepAll,
                  std::optional<std::string> folder = std::nullopt) {
    Result<ChildProcess> child = start(std::move(args), std::move(folder));
    EXPECT_TRUE(child.ok()) << child.error();
    if (!child) return {};
    Result<ChildOutput> output = run_task(io_, wait_with_output(*child, keep_limit));
    EXPECT_TRUE(output.ok()) << output.error();
    return output ? *output : ChildOutput{};
  }

  json::Json run_json(std::vector<std::string> args, std::optional<std::string> folder = std::nullopt) {
    const ChildOutput output = run(std::move(args), kKeepAll, std::move(folder));
    return json::Json::parse(output.standard_output);
  }

  asio::io_context io_;
  orvanta::testing::TempDir temp_;
  bool whole_tree_ = false;  // started as a whole tree
};

// What holds for every child, started alone or as a whole tree.
class EveryChildTest : public ChildProcessTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { whole_tree_ = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(AloneAndAsAWholeTree, EveryChildTest, ::testing::Bool());

TEST_P(EveryChildTest, ArgumentsReachTheChildUnchanged) {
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

TEST_P(EveryChildTest, ExitStatusIsTheCodeOrTheNegatedSignal) {
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"exit", "0"}, 0},    {{"exit", "1"}, 1},      {{"exit", "255"}, 255},
      {{"signal", "9"}, -9}, {{"signal", "15"}, -15}, {{"signal", "6"}, -6},
  };
  for (const auto& [args, status] : cases) {
    EXPECT_EQ(run(args).exit_code, status) << args[0] << " " << args[1];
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

TEST_P(EveryChildTest, StartsInTheWorkingFolder) {
  const std::string folder = *platform::canonical_path(temp_.str());
  EXPECT_EQ(run({"cwd"}, kKeepAll, folder).standard_output, folder + "\n");
  EXPECT_EQ(run({"cwd"}).standard_output, std::filesystem::current_path().string() + "\n");
}

TEST_P(EveryChildTest, RelativeProgramIsFoundFromTheAgentsFolder) {
  const std::filesystem::path agent_folder = std::filesystem::current_path();
  const std::filesystem::path helper(kTestChild);
  std::filesystem::current_path(helper.parent_path());
  Result<ChildProcess> child =
      ChildProcess::start(io_.get_executor(), spec(helper.filename().string(), {"cwd"}, temp_.str()));
  std::filesystem::current_path(agent_folder);
  ASSERT_TRUE(child.ok()) << child.error();
  const Result<ChildOutput> output = run_task(io_, wait_with_output(*child, kKeepAll));
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->standard_output, *platform::canonical_path(temp_.str()) + "\n");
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

TEST_P(EveryChildTest, TextsWithANulCannotBePassed) {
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
  int pid = -1;
  {
    Result<ChildProcess> child = start({"sleep", "60000", pid_file});
    ASSERT_TRUE(child.ok()) << child.error();
    pid = orvanta::testing::wait_for_pid_file(pid_file);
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
  const int grandchild = orvanta::testing::wait_for_pid_file(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(orvanta::testing::process_alive(grandchild));
  ::kill(grandchild, SIGKILL);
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
  ::kill(grandchild, SIGKILL);

  // A child that closes its pipes itself ends the wait as before, with every byte read.
  const ChildOutput flooded = [&] {
    Result<ChildProcess> flood = start({"flood", "300000"});
    EXPECT_TRUE(flood.ok());
    Result<ChildOutput> read =
        run_task(io_, wait_with_output(*flood, kKeepAll, std::chrono::milliseconds(100)));
    EXPECT_TRUE(read.ok());
    return read ? *read : ChildOutput{};
  }();
  EXPECT_EQ(flooded.standard_output.size(), 300000u);
  EXPECT_EQ(flooded.standard_error.size(), 300000u);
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

TEST_P(EveryChildTest, CancelledWaitLeavesTheChildOwnedAndRunning) {
  const std::string pid_file = temp_.at("pid");
  Result<ChildProcess> child = start({"sleep", "60000", pid_file});
  ASSERT_TRUE(child.ok()) << child.error();

  asio::cancellation_signal cancel;
  asio::co_spawn(io_, orvanta::testing::await_pid_file(pid_file),
                 [&](std::exception_ptr, int) { cancel.emit(asio::cancellation_type::terminal); });
  EXPECT_THROW(run_task(io_, child->wait(), cancel.slot()), boost::system::system_error);
  EXPECT_TRUE(orvanta::testing::process_alive(child->pid()));

  // Handed to a new owner, it can still be killed and waited for.
  ChildProcess owner = std::move(*child);
  ASSERT_TRUE(owner.kill().ok());
  const Result<std::int32_t> status = run_task(io_, owner.wait());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, -SIGKILL);
  const Result<std::int32_t> again = run_task(io_, owner.wait());
  EXPECT_EQ(*again, -SIGKILL);
}

}  // namespace
}  // namespace orvanta::platform
