// Small helpers the cloud-link benchmarks share: timings, percentiles, running a task to its end
// from main(), and giving up with a message.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>

#include "base/async.hpp"

namespace orvanta::bench {

using Clock = std::chrono::steady_clock;

inline double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The p-th percentile (nearest rank) of the samples.
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(samples.size()) + 0.5);
  return samples[std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1)];
}

[[noreturn]] inline void die(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program, why.c_str());
  std::exit(1);
}

// The N of "--runs N" on the command line, else `fallback`; nothing (after printing the usage
// line of `program`) when the arguments are anything else.
inline std::optional<std::size_t> runs_argument(int argc, char** argv, std::size_t fallback,
                                                const char* program) {
  std::size_t runs = fallback;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    const auto value = i + 1 < argc ? static_cast<std::size_t>(std::strtoul(argv[i + 1], nullptr, 10)) : 0;
    if (flag != "--runs" || value == 0) {
      std::fprintf(stderr, "usage: %s [--runs N]\n", program);
      return std::nullopt;
    }
    runs = value;
  }
  return runs;
}

template <typename T>
async::Task<std::optional<T>> optional_of(async::Task<T> task) {
  co_return co_await std::move(task);
}

// Runs `task` on a strand of `executor`, as the agent runs its tasks, and waits for its value.
template <typename T>
T run_task(async::Executor executor, async::Task<T> task) {
  return *boost::asio::co_spawn(boost::asio::make_strand(executor), optional_of(std::move(task)),
                                boost::asio::use_future)
              .get();
}

// The median of the samples.
inline double median(std::vector<double> samples) { return percentile(std::move(samples), 50); }

// Runs `program` with `args` (no shell), its standard input from the file `input` when given,
// its output read to the end and dropped; false when it could not run or did not end with 0.
bool run_quietly(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = "");

}  // namespace orvanta::bench

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

inline bool orvanta::bench::run_quietly(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& input) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  char buffer[1 << 16];
  while (started == 0 && ::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
  }
  ::close(pipe_fds[0]);
  if (started != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
