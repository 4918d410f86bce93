// Starting real programs in the shell's tests on POSIX: a program with a changed environment and pipes to
// its standard streams, reading its lines, and waiting for its end, each with a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace orvanta::shell::testing {

using namespace std::chrono_literals;

// Environment changes: a value sets the variable, nothing removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ChildProgram {
 public:
  // Starts `argv` with pipes for its standard input and output; its standard error goes to a
  // pipe too, unless `stderr_fd` names a descriptor to give it instead.
  ChildProgram(const std::vector<std::string>& argv, const EnvChanges& changes, int stderr_fd = -1) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
      if (value)
        env[name] = *value;
      else
        env.erase(name);
    }
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
    std::vector<char*> env_pointers;
    for (std::string& text : env_texts) env_pointers.push_back(text.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderr_fd >= 0 ? stderr_fd : err[1], STDERR_FILENO);
    const int started =
        ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, arg_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_ = platform::UniqueFd(in[1]);
    stdout_ = platform::UniqueFd(out[0]);
    stderr_ = platform::UniqueFd(err[0]);
    if (started != 0) pid_ = -1;
  }

  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  ~ChildProgram() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of its standard output (without the line break), or nothing in time.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 20s) {
    return next_line(stdout_.get(), stdout_buffer_, limit);
  }

  // The next line of its standard error (when it goes to the pipe), or nothing in time.
  std::optional<std::string> read_error_line(std::chrono::milliseconds limit = 20s) {
    return next_line(stderr_.get(), stderr_buffer_, limit);
  }

  // Everything it writes to its standard error until it closes it.
  std::string read_stderr(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (read_some(stderr_.get(), text, deadline)) {
    }
    return text;
  }

  // Closes its standard input.
  void close_stdin() { stdin_ = platform::UniqueFd(); }

  // Its exit code (-N for signal N), or nothing when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exit_code_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    return exit_code_;
  }

 private:
  static std::optional<std::string> next_line(int fd, std::string& buffer, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const std::size_t end = buffer.find('\n'); end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
      }
      if (!read_some(fd, buffer, deadline)) return std::nullopt;
    }
  }

  // Appends what arrives before the deadline; false at the end of the stream or the deadline.
  static bool read_some(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  platform::UniqueFd stdin_;
  platform::UniqueFd stdout_;
  platform::UniqueFd stderr_;
  std::string stdout_buffer_;
  std::string stderr_buffer_;
  std::optional<int> exit_code_;
};

}  // namespace orvanta::shell::testing
