// One child process of the agent, started directly (never through a shell) with its standard
// input on the null device and its standard output and error on pipes, waited for and read
// through the asynchronous runtime, and killed when its owner drops it.
//
// The child runs in a session of its own and inherits the agent's environment; no other
// descriptor of the agent reaches it. Killing stops the child itself only: processes it started
// on its own are left alone, unless the child was started as a whole tree (ChildSpec::reaper_program).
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
#include "platform/unique_fd.hpp"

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
  // It does not go with a reaper.
  int program_file = -1;
  // The reaper program of the agent's own (orvanta-reaper, beside the agent); empty: none. With
  // it, the child and every process it starts, in whatever way (in a session of its own, by a
  // double fork, left behind by a parent that ended), form one whole tree that ends as one: the
  // tree lives until its last process has ended, kill() and dropping the child end all of it,
  // and so does the end of the agent itself. A process group would not hold them: any process
  // may leave its group and its session. For a command whose leftovers must not outlive its stop.
  std::string reaper_program{};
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
  // Kills the child unless it has been waited for to its end, and reaps it; of a whole tree, ends
  // every process that is left.
  ~ChildProcess();

  // The child's process id (of a whole tree, its first process: the program started).
  int pid() const { return pid_; }

  // The read ends of the child's standard output and error. An owner that keeps the child
  // beyond one call (a background job) may move them out to readers of its own.
  Pipe& standard_output() { return stdout_; }
  Pipe& standard_error() { return stderr_; }

  // Waits until the child ends and gives its exit status (the code, or -N for signal N), or the
  // system's error. Cancellable: the wait ends and the child runs on, still owned. Once it has
  // given a status, every later call gives the same status at once. Of a whole tree this is the
  // child's own end; what it left running may run on.
  async::Task<Result<std::int32_t>> wait();

  // Of a whole tree: waits until the child and every process of its tree have ended, and gives
  // the child's own exit status (or the system's error). Of any other child: wait(). Cancellable
  // as wait() is.
  async::Task<Result<std::int32_t>> wait_for_tree();

  // Sends the kill signal to the child now without waiting for it; a child that has already been
  // waited for to its end is left alone. Of a whole tree: has the reaper kill every process of
  // the tree, also after the child itself has ended (wait_for_tree() sees the end of it).
  Status<> kill();

 private:
  // The reaper that holds a whole tree.
  struct Reaper {
    int pid = -1;
    bool reaped = false;
    // The write end of the reaper's control pipe: closing it ends the tree.
    UniqueFd control;
    // Where the reaper reports the child's wait status once the child has ended.
    Pipe status;
  };

  ChildProcess(int pid, Pipe exit_watch, Pipe standard_output, Pipe standard_error,
               std::optional<Reaper> reaper = std::nullopt);
  void kill_and_reap() noexcept;
  async::Task<Result<std::int32_t>> wait_reported();
  void end_tree() noexcept;

  int pid_ = -1;
  std::optional<std::int32_t> exit_status_;  // set once reaped (of a whole tree: once reported)
  Pipe exit_watch_;  // the pidfd of the child, or of a whole tree's reaper: readable once it has ended
  Pipe stdout_;
  Pipe stderr_;
  std::optional<Reaper> reaper_;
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
