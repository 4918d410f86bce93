// The instance lock and the wake exchange, with real processes: the shell's test helper stands in
// for a first instance, and the real program makes the second start.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "instance_lock.hpp"
#include "loopback_socket.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"
#include "wake_client.hpp"
#include "wake_file.hpp"
#include "wake_listener.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ChildProgram;

const std::string kHelper = SHELL_TEST_HELPER;
const std::string kAgent = ORVANTA_AGENT_PROGRAM;
const std::string kAlreadyRunning = "Orvanta Agent is already running.\n";

// A start of the real program with the state folder given; no display, so only the
// single-instance steps can run.
testing::EnvChanges program_env(const std::string& state_dir) {
  return {{"ORVANTA_AGENT_STATE_DIR", state_dir},
          {"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

TEST(SingleInstance, ASecondStartWakesTheFirstAndEnds) {
  TempDir state;
  ChildProgram first({kHelper, "lock-and-wake", state.str()}, {});
  ASSERT_EQ(first.read_line(), "ready");
  ASSERT_TRUE(std::filesystem::exists(state.at("wake")));

  ChildProgram second({kAgent}, program_env(state.str()));
  EXPECT_EQ(second.read_stderr(), "");
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first.read_line(), "woken");
  // Nothing of the second start touched the first's files.
  EXPECT_FALSE(std::filesystem::exists(state.at("agent.log")));

  first.close_stdin();
  EXPECT_EQ(first.wait(), 0);
  // The wake file stays after the first instance ends; its port is closed now.
  ASSERT_TRUE(std::filesystem::exists(state.at("wake")));
  const std::string old_line = read_file(state.at("wake"));
  EXPECT_FALSE(wake_running_instance(state.str()));
  // The next first instance writes a new port and token.
  ChildProgram next({kHelper, "lock-and-wake", state.str()}, {});
  ASSERT_EQ(next.read_line(), "ready");
  EXPECT_NE(read_file(state.at("wake")), old_line);
  EXPECT_TRUE(wake_running_instance(state.str()));
  EXPECT_EQ(next.read_line(), "woken");
}

TEST(SingleInstance, ALockHeldWithoutAWakeFileSaysItIsRunning) {
  TempDir state;
  ChildProgram holder({kHelper, "lock", state.str()}, {});
  ASSERT_EQ(holder.read_line(), "ready");
  ChildProgram second({kAgent}, program_env(state.str()));
  EXPECT_EQ(second.read_stderr(), kAlreadyRunning);
  EXPECT_EQ(second.wait(), 0);

  // A wake file of an earlier run, whose port no longer answers: the same.
  state.write("wake", "1 0123456789abcdef0123456789abcdef");
  ChildProgram third({kAgent}, program_env(state.str()));
  EXPECT_EQ(third.read_stderr(), kAlreadyRunning);
  EXPECT_EQ(third.wait(), 0);
}

TEST(SingleInstance, AnUnusableStateFolderIsAnErrorNotAnotherInstance) {
  TempDir place;
  const std::string file = place.write("not-a-folder", "x");
  struct Case {
    std::string state_dir;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {file + "/state", "The state folder " + file + "/state could not be made: "},
      {"", "The state folder  could not be made: "},
  };
  for (const Case& c : cases) {
    ChildProgram start({kAgent}, program_env(c.state_dir));
    const std::string error = start.read_stderr();
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    EXPECT_NE(error.find("(os error "), std::string::npos) << error;
    const std::optional<int> code = start.wait();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
  }
  // A folder in place of the lock file: it cannot be opened.
  TempDir state;
  std::filesystem::create_directory(state.at("lock"));
  ChildProgram start({kAgent}, program_env(state.str()));
  EXPECT_TRUE(
      start.read_stderr().starts_with("The lock file " + state.at("lock") + " could not be opened: "));
  EXPECT_NE(start.wait(), 0);
}

// The CPU time (user and system) that process `pid` has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis start with the third (the state);
  // utime and stime are the 14th and 15th.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> words;
  for (std::string word; fields >> word;) words.push_back(word);
  return std::stol(words.at(11)) + std::stol(words.at(12));
}

// The lowest descriptor number that process `pid` has free.
rlim_t lowest_free_descriptor(pid_t pid) {
  std::set<int> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  int fd = 0;
  while (open.contains(fd)) ++fd;
  return static_cast<rlim_t>(fd);
}

TEST(SingleInstance, ADescriptorShortageDoesNotSpinTheListenerWhichServesOnceItEnds) {
  TempDir state;
  ChildProgram first({kHelper, "lock-and-wake", state.str()}, {});
  ASSERT_EQ(first.read_line(), "ready");
  const std::optional<WakeAddress> address = parse_wake_line(read_file(state.at("wake")));
  ASSERT_TRUE(address.has_value());

  // No descriptor left in the first instance. The accept that is waiting already holds the
  // number it will give, so one connection is still served (and refused: a wrong token); every
  // accept after it fails with EMFILE at once.
  rlimit normal{};
  ASSERT_EQ(::prlimit(first.pid(), RLIMIT_NOFILE, nullptr, &normal), 0);
  rlimit short_of_descriptors = normal;
  short_of_descriptors.rlim_cur = lowest_free_descriptor(first.pid());
  ASSERT_EQ(::prlimit(first.pid(), RLIMIT_NOFILE, &short_of_descriptors, nullptr), 0);
  {
    Result<LoopbackSocket> served = connect_loopback(address->port, 2s);
    ASSERT_TRUE(served);
    end_sending(*served);
    EXPECT_EQ(read_until_end(*served, 8, 5s).value_or(""), "");
  }
  // This one waits in the backlog while descriptors are short.
  Result<LoopbackSocket> waiting = connect_loopback(address->port, 2s);
  ASSERT_TRUE(waiting);

  // Retrying at once would keep a core busy for the whole second; pausing between tries
  // uses almost nothing.
  const long before = cpu_ticks(first.pid());
  std::this_thread::sleep_for(1s);
  const long used = cpu_ticks(first.pid()) - before;
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << "the listener spins while no descriptor is free";

  // Once descriptors are free again, the waiting connection is served.
  ASSERT_EQ(::prlimit(first.pid(), RLIMIT_NOFILE, &normal, nullptr), 0);
  ASSERT_TRUE(send_all(*waiting, address->token));
  end_sending(*waiting);
  EXPECT_EQ(read_until_end(*waiting, 8, 5s), "ok");
  EXPECT_EQ(first.read_line(), "woken");
  first.close_stdin();
  EXPECT_EQ(first.wait(), 0);
}

// The descriptors of this process that are open now, with what each refers to.
std::map<int, std::string> open_descriptors() {
  std::map<int, std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    fds[std::stoi(entry.path().filename().string())] = error ? "" : target.string();
  }
  return fds;
}

TEST(SingleInstance, EveryDescriptorItKeepsIsClosedOnExec) {
  TempDir state;
  const std::map<int, std::string> before = open_descriptors();
  LockOutcome lock = acquire_instance_lock(state.str());
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(lock));
  ASSERT_TRUE(start_wake_listener(state.str(), [] {}));
  const std::map<int, std::string> after = open_descriptors();
  int kept = 0;
  for (const auto& [fd, target] : after) {
    const auto earlier = before.find(fd);
    if (earlier != before.end() && earlier->second == target) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the directory listing's own descriptor, closed since
    EXPECT_TRUE(flags & FD_CLOEXEC) << fd;
    ++kept;
  }
  EXPECT_GE(kept, 2);  // the lock file and the listening socket
  struct stat info {};
  ASSERT_EQ(::stat(state.at("wake").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace orvanta::shell
