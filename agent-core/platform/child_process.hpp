// One child process of the agent, started directly (never through a shell) with its standard
// input on the null device and its standard output and error on pipes, waited for and read
// through the asynchronous runtime, and killed when its owner drops it.
//
// The child inherits the agent's environment; no other handle of the agent reaches it. Killing
// stops the child itself only: processes it started on its own are left alone, unless the child
// was started as a whole tree (ChildSpec::whole_tree).
//
// POSIX: the child runs in a session of its own; a whole tree is held by the reaper program.
// Windows: the child runs without a console window, in a job object that ends it when the agent
// closes the job (its drop, or the end of the agent itself); a whole tree is every process of
// that job.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/async.hpp"
#include "base/result.hpp"
#include "platform/command_line.hpp"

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
  // The system's handle (POSIX: a descriptor; Windows: a HANDLE) of an open file of the agent's,
  // left open, that the child reads as its standard input, for a program that is handed an open
  // file this way; -1: the null device.
  std::intptr_t standard_input = -1;
  // POSIX: an open descriptor of the program file (read-only or path-only), which the agent
  // keeps; -1: none. When given, that file is started, never the one `program` names (which is
  // then only the name the child is given), so a file that later comes to lie under the name is
  // not run. It does not go with a whole tree. Windows: unused; a program file that the agent
  // holds open without sharing its deletion can be neither replaced nor renamed, so `program`
  // names that file for as long as it is held.
  std::intptr_t program_file = -1;
  // The child and every process it starts, in whatever way (in a session of its own, by a double
  // fork, left behind by a parent that ended), form one whole tree that ends as one: the tree
  // lives until its last process has ended, kill() and dropping the child end all of it, and so
  // does the end of the agent itself. A process group would not hold them: any process may leave
  // its group and its session. For a command whose leftovers must not outlive its stop.
  bool whole_tree = false;
  // POSIX: the reaper program of the agent's own (orvanta-reaper, beside the agent), which holds
  // a whole tree; without it a whole tree is not started. Windows: unused (the job object holds
  // the tree).
  std::string reaper_program{};
  // Windows: how the last argument goes onto the command line (cmd takes its command raw).
  LastArgument last_argument = LastArgument::Quoted;
  // Windows: what the child's job object holds it to before it runs: the memory it may commit
  // and the processor time it may take (0: no limit). POSIX: unused; a program that is to be
  // held to limits sets its own resource limits, as the PDF reader does.
  std::uint64_t memory_limit_bytes = 0;
  std::chrono::seconds cpu_time_limit{0};
};

// A finished child: its exit status and what it wrote.
struct ChildOutput {
  // The exit code (Windows: its 32 bits read as a signed number); POSIX: -N when signal N killed
  // the child.
  std::int32_t exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// The agent's end of one of the child's output pipes.
class OutputPipe {
 public:
  struct Native;  // the system's handle on the runtime, in the backend
  struct NativeDeleter {
    void operator()(Native* native) const noexcept;
  };

  OutputPipe() = default;
  explicit OutputPipe(std::unique_ptr<Native, NativeDeleter> native) : native_(std::move(native)) {}

  explicit operator bool() const { return native_ != nullptr; }

  // Reads what has arrived, at most `buffer.size()` bytes: how many, 0 once every writer has
  // closed its end, or the system's error. Cancellable: the read ends with the abort's exception,
  // as every wait of the runtime does.
  async::Task<Result<std::size_t>> read_some(std::span<char> buffer);

 private:
  std::unique_ptr<Native, NativeDeleter> native_;
};

class ChildProcess {
 public:
  struct State;  // the running child, in the backend
  // Dropping the state kills the child unless it has been waited for to its end, and reaps it;
  // of a whole tree, ends every process that is left.
  struct StateDeleter {
    void operator()(State* state) const noexcept;
  };

  // Starts the child; its pipes and exit are served by `executor`. The error is the system's
  // ("<its message> (os error N)"), or a sentence when a text holds a NUL character.
  static Result<ChildProcess> start(const async::Executor& executor, const ChildSpec& spec);

  // The child's process id (of a whole tree, its first process: the program started).
  int pid() const;
  // What serves its pipes and its exit.
  async::Executor executor() const;

  // The agent's ends of the child's standard output and error. An owner that keeps the child
  // beyond one call (a background job) may move them out to readers of its own.
  OutputPipe& standard_output() { return stdout_; }
  OutputPipe& standard_error() { return stderr_; }

  // Waits until the child ends and gives its exit status, or the system's error. Cancellable:
  // the wait ends and the child runs on, still owned. Once it has given a status, every later
  // call gives the same status at once. Of a whole tree this is the child's own end; what it left
  // running may run on.
  async::Task<Result<std::int32_t>> wait();

  // Of a whole tree: waits until the child and every process of its tree have ended, and gives
  // the child's own exit status (or the system's error). Of any other child: wait(). Cancellable
  // as wait() is.
  async::Task<Result<std::int32_t>> wait_for_tree();

  // Kills the child now without waiting for it; a child that has already been waited for to its
  // end is left alone. Of a whole tree: kills every process of the tree, also after the child
  // itself has ended (wait_for_tree() sees the end of it).
  Status<> kill();

 private:
  ChildProcess(std::unique_ptr<State, StateDeleter> state, OutputPipe standard_output,
               OutputPipe standard_error)
      : stdout_(std::move(standard_output)), stderr_(std::move(standard_error)), state_(std::move(state)) {}

  OutputPipe stdout_;
  OutputPipe stderr_;
  // Last, so that the child is killed before its pipes close.
  std::unique_ptr<State, StateDeleter> state_;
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
