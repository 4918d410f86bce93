#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/child_spec_checks.hpp"
#include "platform/host_fs.hpp"
#include "platform/program_file_spawn.hpp"
#include "platform/reaper_protocol.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace orvanta::platform {
namespace {

namespace asio = async::asio;
using Pipe = asio::posix::stream_descriptor;

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

// The reaper's pipes take the descriptors right above the standard three in the reaper.
constexpr int kAboveReaperPipes = kReaperStartFd + 1;

// Moves a close-on-exec descriptor to `lowest` or above (by default above the standard three), so
// that the child's redirections never clobber one another even when the agent itself runs with a
// standard descriptor closed.
Status<> lift_above_standard(UniqueFd& fd, int lowest = STDERR_FILENO + 1) {
  if (fd.get() >= lowest) return done;
  const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, lowest);
  if (lifted < 0) return fail(platform::os_error_text(errno));
  fd = UniqueFd(lifted);
  return done;
}

Result<PipeEnds> open_pipe(int lowest = STDERR_FILENO + 1) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(platform::os_error_text(errno));
  PipeEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (auto lifted = lift_above_standard(ends.read, lowest); !lifted) return fail(lifted.error());
  if (auto lifted = lift_above_standard(ends.write, lowest); !lifted) return fail(lifted.error());
  return ends;
}

// The reaper's pipes, each end where the agent keeps it or where the reaper gets it.
struct ReaperPipes {
  PipeEnds control;  // the reaper reads
  PipeEnds status;   // the reaper writes
  PipeEnds started;  // the reaper and its program write
};

Result<ReaperPipes> open_reaper_pipes() {
  ASSIGN_OR_RETURN(PipeEnds control, open_pipe(kAboveReaperPipes));
  ASSIGN_OR_RETURN(PipeEnds status, open_pipe(kAboveReaperPipes));
  ASSIGN_OR_RETURN(PipeEnds started, open_pipe(kAboveReaperPipes));
  return ReaperPipes{std::move(control), std::move(status), std::move(started)};
}

// The program path as the child must see it after changing into its working folder.
Result<std::string> program_from_here(const std::string& program) {
  if (program.empty() || program.front() == '/') return program;
  std::array<char, PATH_MAX> here{};
  if (::getcwd(here.data(), here.size()) == nullptr) return fail(platform::os_error_text(errno));
  std::string full(here.data());
  if (full.back() != '/') full += '/';
  return full + program;
}

// posix_spawn's file actions and attributes, destroyed with the object.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Zero, or the error number of the first step that failed. `more` are placed right above the
  // standard three, in order; each must lie above the places they take.
  int prepare(int stdin_read, int stdout_write, int stderr_write,
              const std::optional<std::string>& working_folder, std::span<const int> more) {
    if (!actions_ok_ || !attr_ok_) return ENOMEM;
    int error = stdin_read >= 0
                    ? ::posix_spawn_file_actions_adddup2(&actions_, stdin_read, STDIN_FILENO)
                    : ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, stdout_write, STDOUT_FILENO);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, stderr_write, STDERR_FILENO);
    if (error == 0 && working_folder) {
      error = ::posix_spawn_file_actions_addchdir_np(&actions_, working_folder->c_str());
    }
    int next = STDERR_FILENO + 1;
    for (const int fd : more) {
      if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions_, fd, next);
      ++next;
    }
    // Every other descriptor above the standard three is closed in the child, whether or not
    // whoever opened it asked for close-on-exec.
    if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, next);

    // A session of its own; signal mask and handlers as a fresh program expects them, whatever
    // the agent itself blocks or ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (error == 0) error = ::posix_spawnattr_setsigmask(&attr_, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&attr_, &all);
    if (error == 0) {
      error = ::posix_spawnattr_setflags(
          &attr_, static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    return error;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

// A descriptor that becomes readable once the process has ended; close-on-exec. Called through
// the system call, as some C libraries declare the wrapper without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

std::int32_t exit_status_of(int status) {
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Reaps an ended child without blocking: its status, none while it still runs, or the error.
Result<std::optional<std::int32_t>> try_reap(int pid) {
  for (;;) {
    int status = 0;
    const int reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return std::optional<std::int32_t>(exit_status_of(status));
    if (reaped == 0) return std::optional<std::int32_t>();
    if (errno != EINTR) return fail(platform::os_error_text(errno));
  }
}

void reap_blocking(int pid) noexcept {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string error_text(const boost::system::error_code& error) {
  if (error.category() == boost::system::system_category()) return platform::os_error_text(error.value());
  return error.message();
}

// Cancellation of the awaiting task ends every wait here with an exception, as it does for any
// other awaited operation of the runtime.
void throw_if_aborted(const boost::system::error_code& error) {
  if (error == asio::error::operation_aborted) throw boost::system::system_error(error);
}

// One number from the reaper's start pipe, read to the end; none at the pipe's end.
std::optional<std::int32_t> read_start_number(int fd) {
  std::array<unsigned char, sizeof(std::int32_t)> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    got += static_cast<std::size_t>(count);
  }
  std::int32_t number = 0;
  std::memcpy(&number, bytes.data(), sizeof number);
  return number;
}

// The error number that the start pipe reports, or none once the program runs. `program` is
// set to the program's process id when the reaper has started it.
std::optional<int> read_start(int fd, pid_t& program) {
  const std::optional<std::int32_t> first = read_start_number(fd);
  if (!first) return ECHILD;  // the reaper ended before it could say
  if (*first < 0) return -*first;
  program = *first;
  if (const std::optional<std::int32_t> failed = read_start_number(fd)) return -*failed;
  return std::nullopt;
}

// The reaper that holds a whole tree.
struct Reaper {
  int pid = -1;
  bool reaped = false;
  // The write end of the reaper's control pipe: closing it ends the tree.
  UniqueFd control;
  // Where the reaper reports the child's wait status once the child has ended.
  Pipe status;
};

}  // namespace

struct OutputPipe::Native {
  Pipe pipe;
};

struct ChildProcess::State {
  async::Executor executor;
  int pid = -1;
  std::optional<std::int32_t> exit_status;  // set once reaped (of a whole tree: once reported)
  Pipe exit_watch;  // the pidfd of the child, or of a whole tree's reaper: readable once it has ended
  std::optional<Reaper> reaper;
};

namespace {

OutputPipe output_pipe(const async::Executor& executor, UniqueFd read_end) {
  return OutputPipe(std::unique_ptr<OutputPipe::Native, OutputPipe::NativeDeleter>(
      new OutputPipe::Native{Pipe(executor, read_end.release())}));
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const async::Executor& executor, const ChildSpec& spec) {
  if (auto clean = check_no_nul(spec); !clean) return fail(clean.error());
  ASSIGN_OR_RETURN(std::string program, program_from_here(spec.program));
  // A whole tree starts its reaper, which starts the program; without the reaper's program it is
  // not started at all.
  const bool whole_tree = spec.whole_tree;
  if (whole_tree && spec.reaper_program.empty()) return fail(platform::os_error_text(ENOENT));
  std::string reaper;
  if (whole_tree) {
    ASSIGN_OR_RETURN(reaper, program_from_here(spec.reaper_program));
  }

  ASSIGN_OR_RETURN(PipeEnds out, open_pipe());
  ASSIGN_OR_RETURN(PipeEnds err, open_pipe());
  std::optional<ReaperPipes> reaper_pipes;
  if (whole_tree) {
    ASSIGN_OR_RETURN(reaper_pipes, open_reaper_pipes());
  }

  // The caller's descriptor for standard input, lifted above the standard three like the pipes.
  UniqueFd input;
  if (spec.standard_input >= 0) {
    input = UniqueFd(::fcntl(static_cast<int>(spec.standard_input), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!input) return fail(platform::os_error_text(errno));
  }

  std::vector<int> more;
  if (reaper_pipes) {
    more = {reaper_pipes->control.read.get(), reaper_pipes->status.write.get(),
            reaper_pipes->started.write.get()};
  }
  SpawnSetup setup;
  if (const int error =
          setup.prepare(input.get(), out.write.get(), err.write.get(), spec.working_folder, more);
      error != 0) {
    return fail(platform::os_error_text(error));
  }

  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 3);
  if (whole_tree) argv.push_back(reaper.data());
  argv.push_back(program.data());
  for (const std::string& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (spec.program_file >= 0) {
    if (whole_tree) return fail("A program started from its open file cannot run under a reaper.");
    const UniqueFd program_file(
        ::fcntl(static_cast<int>(spec.program_file), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!program_file) return fail(platform::os_error_text(errno));
    ASSIGN_OR_RETURN(pid, spawn_program_file(program_file.get(), argv.data(), input.get(), out.write.get(),
                                             err.write.get(), spec.working_folder));
  } else if (const int error =
                 ::posix_spawn(&pid, argv.front(), setup.actions(), setup.attr(), argv.data(), environ);
             error != 0) {
    // glibc reports a failed working-folder change or exec through the return value.
    return fail(platform::os_error_text(error));
  }

  std::optional<Reaper> holder;
  int child = pid;
  if (reaper_pipes) {
    for (UniqueFd* theirs :
         {&reaper_pipes->control.read, &reaper_pipes->status.write, &reaper_pipes->started.write}) {
      theirs->reset();
    }
    if (std::optional<int> error = read_start(reaper_pipes->started.read.get(), child)) {
      reaper_pipes->control.write.reset();  // whatever did start ends with the reaper
      reap_blocking(pid);
      return fail(platform::os_error_text(*error));
    }
    holder = Reaper{pid, false, std::move(reaper_pipes->control.write),
                    Pipe(executor, reaper_pipes->status.read.release())};
  }

  const int pidfd = open_pidfd(pid);
  if (pidfd < 0) {
    const int error = errno;
    if (holder) {
      holder->control.reset();  // the reaper ends the tree and then itself
    } else {
      ::kill(pid, SIGKILL);
    }
    reap_blocking(pid);
    return fail(platform::os_error_text(error));
  }
  std::unique_ptr<State, StateDeleter> state(
      new State{executor, child, std::nullopt, Pipe(executor, pidfd), std::move(holder)});
  return ChildProcess(std::move(state), output_pipe(executor, std::move(out.read)),
                      output_pipe(executor, std::move(err.read)));
}

void OutputPipe::NativeDeleter::operator()(Native* native) const noexcept { delete native; }

async::Task<Result<std::size_t>> OutputPipe::read_some(std::span<char> buffer) {
  if (!native_) co_return fail(platform::os_error_text(EBADF));
  boost::system::error_code error;
  const std::size_t got = co_await native_->pipe.async_read_some(
      asio::buffer(buffer.data(), buffer.size()), asio::redirect_error(asio::use_awaitable, error));
  if (got > 0) co_return got;
  if (error == asio::error::eof) co_return std::size_t{0};
  throw_if_aborted(error);
  if (error) co_return fail(error_text(error));
  co_return std::size_t{0};
}

namespace {

void end_tree(Reaper& reaper) noexcept { reaper.control.reset(); }

void kill_and_reap(ChildProcess::State& state) noexcept {
  int pid = -1;
  if (state.reaper) {
    // The reaper ends the tree and then itself; the kill signal would end the reaper alone.
    end_tree(*state.reaper);
    pid = state.reaper->reaped ? -1 : state.reaper->pid;
  } else {
    if (state.pid < 0 || state.exit_status) return;
    pid = state.pid;
    ::kill(pid, SIGKILL);
  }
  if (pid < 0) return;
  if (auto reaped = try_reap(pid); !reaped || reaped->has_value()) return;
  // The kill signal is delivered (or the reaper is ending its tree) but the child has not ended
  // yet. Its end is normally a moment away, but a child stuck in the kernel may take long: reap it
  // on a thread of its own so that no worker of the runtime blocks on it.
  try {
    std::thread(reap_blocking, pid).detach();
  } catch (const std::system_error&) {
    reap_blocking(pid);
  }
}

async::Task<Result<std::int32_t>> wait_reported(ChildProcess::State& state) {
  while (!state.exit_status) {
    std::array<unsigned char, sizeof(int)> report{};
    boost::system::error_code error;
    // The reaper writes each report whole in one write, so a report is never read in parts.
    co_await asio::async_read(state.reaper->status, asio::buffer(report),
                              asio::redirect_error(asio::use_awaitable, error));
    throw_if_aborted(error);
    if (error == asio::error::eof) co_return fail(platform::os_error_text(ECHILD));
    if (error) co_return fail(error_text(error));
    int status = 0;
    std::memcpy(&status, report.data(), sizeof status);
    state.exit_status = exit_status_of(status);
  }
  co_return *state.exit_status;
}

// Waits until `pid` (the child, or a whole tree's reaper) can be reaped; its exit status.
async::Task<Result<std::int32_t>> reap_when_ended(ChildProcess::State& state, int pid) {
  for (;;) {
    CO_ASSIGN_OR_RETURN(std::optional<std::int32_t> reaped, try_reap(pid));
    if (reaped.has_value()) co_return *reaped;
    boost::system::error_code error;
    co_await state.exit_watch.async_wait(Pipe::wait_read, asio::redirect_error(asio::use_awaitable, error));
    throw_if_aborted(error);
    if (error) co_return fail(error_text(error));
  }
}

}  // namespace

void ChildProcess::StateDeleter::operator()(State* state) const noexcept {
  kill_and_reap(*state);
  delete state;
}

int ChildProcess::pid() const { return state_ ? state_->pid : -1; }

async::Executor ChildProcess::executor() const { return state_->executor; }

async::Task<Result<std::int32_t>> ChildProcess::wait_for_tree() {
  if (!state_ || !state_->reaper) co_return co_await wait();
  // The reaper reports the child's end before it exits itself.
  Result<std::int32_t> status = co_await wait_reported(*state_);
  if (!state_->reaper->reaped) {
    CO_TRY(co_await reap_when_ended(*state_, state_->reaper->pid));
    state_->reaper->reaped = true;
  }
  co_return status;
}

async::Task<Result<std::int32_t>> ChildProcess::wait() {
  if (!state_ || (state_->pid < 0 && !state_->exit_status)) co_return fail(platform::os_error_text(ECHILD));
  if (state_->reaper) co_return co_await wait_reported(*state_);
  if (!state_->exit_status) {
    CO_ASSIGN_OR_RETURN(state_->exit_status, co_await reap_when_ended(*state_, state_->pid));
  }
  co_return *state_->exit_status;
}

Status<> ChildProcess::kill() {
  if (!state_) return fail(platform::os_error_text(ECHILD));
  if (state_->reaper) {
    if (!state_->reaper->reaped) end_tree(*state_->reaper);
    return done;
  }
  if (state_->exit_status) return done;
  if (state_->pid < 0) return fail(platform::os_error_text(ECHILD));
  if (::kill(state_->pid, SIGKILL) != 0) return fail(platform::os_error_text(errno));
  return done;
}

}  // namespace orvanta::platform
