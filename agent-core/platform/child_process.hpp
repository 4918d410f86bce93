// One child process of the agent, started directly (never through a shell) with its standard
// input on the null device and its standard output and error on pipes, waited for and read
// through the asynchronous runtime, and killed when its owner drops it.
//
// The child runs in a session of its own and inherits the agent's environment; no other
// descriptor of the agent reaches it. Killing stops the child itself only: processes it started
// on its own are left alone, unless its owner stops its whole process group (kill_group).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/posix/stream_descriptor.hpp>

#include "base/async.hpp"
#include "base/result.hpp"

namespace orvanta::platform {

// What to start.
struct ChildSpec {
  // The program file. A relative path is taken from the agent's own working folder, not from
  // `working_folder`, so that the file started is the file that was named.
  std::string program;
  // The arguments after the program, each passed unchanged.
  std::vector<std::string> args;
  // Where the child starts; none: the agent's own working folder.
  std::optional<std::string> working_folder;
  // A descriptor of the agent's (left open) that the child reads as its standard input, for a
  // program that is handed an open file this way; -1: the null device.
  int standard_input = -1;
  // An open descriptor of the program file (read-only or path-only), which the agent keeps; -1:
  // none. When given, that file is started, never the one `program` names (which is then only
  // the name the child is given), so a file that later comes to lie under the name is not run.
  int program_file = -1;
};

// A finished child: its exit status and what it wrote.
struct ChildOutput {
  // The exit code; -N when signal N killed the child.
  std::int32_t exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

class ChildProcess {
 public:
  using Pipe = async::asio::posix::stream_descriptor;

  // Starts the child; its pipes and exit are served by `executor`. The error is the system's
  // ("<strerror> (os error N)"), or a sentence when a text holds a NUL character.
  static Result<ChildProcess> start(const async::Executor& executor, const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child unless it has been waited for to its end, and reaps it.
  ~ChildProcess();

  int pid() const { return pid_; }

  // The read ends of the child's standard output and error. An owner that keeps the child
  // beyond one call (a background job) may move them out to readers of its own.
  Pipe& standard_output() { return stdout_; }
  Pipe& standard_error() { return stderr_; }

  // Waits until the child ends and gives its exit status (the code, or -N for signal N), or the
  // system's error. Cancellable: the wait ends and the child runs on, still owned. Once it has
  // given a status, every later call gives the same status at once.
  async::Task<Result<std::int32_t>> wait();

  // Sends the kill signal to the child now (not to its own children) without waiting for it.
  // A child that has already been waited for to its end is left alone.
  Status<> kill();

  // Sends the kill signal to the child's whole process group now, without waiting: the child
  // leads a group of its own, so this stops it and every process it started that stayed in that
  // group, also after the child itself has ended. Nothing left in the group is no error.
  Status<> kill_group();

 private:
  ChildProcess(int pid, Pipe exit_watch, Pipe standard_output, Pipe standard_error);
  void kill_and_reap() noexcept;

  int pid_ = -1;
  std::optional<std::int32_t> exit_status_;  // set once reaped
  Pipe exit_watch_;                          // the child's pidfd: readable once it has ended
  Pipe stdout_;
  Pipe stderr_;
};

// Reads the child's standard output and error to their end while waiting for it to end, all at
// once, so that a child writing much never blocks on a full pipe. Of each stream the first
// `keep_limit` bytes are kept and the rest is read and dropped. The error is the system's, from
// reading or waiting. Cancellable: the reading and waiting end and the child runs on, still owned.
// The pipes must still be the child's own.
//
// With `exit_grace`, the wait ends at the child's own end: once it has ended, its pipes are read
// for at most that long more, and then what was read is its output. A process the child left
// running (a server it started) may hold the pipes open long after the child itself is gone.
async::Task<Result<ChildOutput>> wait_with_output(
    ChildProcess& child, std::size_t keep_limit,
    std::optional<std::chrono::milliseconds> exit_grace = std::nullopt);

}  // namespace orvanta::platform
