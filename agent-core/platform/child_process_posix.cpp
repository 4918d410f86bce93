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

#include "platform/host_fs.hpp"
#include "platform/program_file_spawn.hpp"
#include "platform/reaper_protocol.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace orvanta::platform {
namespace {

namespace asio = async::asio;
using asio::experimental::awaitable_operators::operator&&;
using asio::experimental::awaitable_operators::operator||;

constexpr std::size_t kReadChunk = 64 * 1024;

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

Status<> check_no_nul(const ChildSpec& spec) {
  constexpr char kNul = '\0';
  if (spec.program.find(kNul) != std::string::npos) {
    return fail("the program path holds a NUL character, which cannot be passed to a program");
  }
  for (const std::string& arg : spec.args) {
    if (arg.find(kNul) != std::string::npos) {
      return fail("an argument holds a NUL character, which cannot be passed to a program");
    }
  }
  if (spec.working_folder && spec.working_folder->find(kNul) != std::string::npos) {
    return fail("the working folder holds a NUL character, which cannot be passed to a program");
  }
  return done;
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

// Reads one pipe to its end; the empty text, or the error that ended the reading.
async::Task<std::string> drain(ChildProcess::Pipe& pipe, std::string& kept, std::size_t keep_limit) {
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    boost::system::error_code error;
    const std::size_t got =
        co_await pipe.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
    if (kept.size() < keep_limit) kept.append(buffer.data(), std::min(got, keep_limit - kept.size()));
    if (error == asio::error::eof) co_return std::string();
    throw_if_aborted(error);
    if (error) co_return error_text(error);
  }
}

async::Task<std::string> wait_for_exit(ChildProcess& child, std::int32_t& exit_code) {
  Result<std::int32_t> status = co_await child.wait();
  if (!status) co_return std::move(status).error();
  exit_code = *status;
  co_return std::string();
}

// Both pipes read to their end: the error of each, empty when it ended well.
async::Task<std::tuple<std::string, std::string>> drain_both(ChildProcess& child, ChildOutput& output,
                                                             std::size_t keep_limit) {
  co_return co_await (drain(child.standard_output(), output.standard_output, keep_limit) &&
                      drain(child.standard_error(), output.standard_error, keep_limit));
}

// The child's end, then `grace` more: the error of the wait, empty when it ended well.
async::Task<std::string> exit_then_grace(ChildProcess& child, std::int32_t& exit_code,
                                         std::chrono::milliseconds grace) {
  std::string error = co_await wait_for_exit(child, exit_code);
  if (!error.empty()) co_return error;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(grace);
  co_await timer.async_wait(asio::use_awaitable);
  co_return std::string();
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

}  // namespace

Result<ChildProcess> ChildProcess::start(const async::Executor& executor, const ChildSpec& spec) {
  if (auto clean = check_no_nul(spec); !clean) return fail(clean.error());
  ASSIGN_OR_RETURN(std::string program, program_from_here(spec.program));
  // A whole tree starts its reaper, which starts the program.
  const bool whole_tree = !spec.reaper_program.empty();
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
    input = UniqueFd(::fcntl(spec.standard_input, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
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
    const UniqueFd program_file(::fcntl(spec.program_file, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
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
  return ChildProcess(child, Pipe(executor, pidfd), Pipe(executor, out.read.release()),
                      Pipe(executor, err.read.release()), std::move(holder));
}

ChildProcess::ChildProcess(int pid, Pipe exit_watch, Pipe standard_output, Pipe standard_error,
                           std::optional<Reaper> reaper)
    : pid_(pid),
      exit_watch_(std::move(exit_watch)),
      stdout_(std::move(standard_output)),
      stderr_(std::move(standard_error)),
      reaper_(std::move(reaper)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_status_(std::exchange(other.exit_status_, std::nullopt)),
      exit_watch_(std::move(other.exit_watch_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      reaper_(std::exchange(other.reaper_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
    exit_status_ = std::exchange(other.exit_status_, std::nullopt);
    exit_watch_ = std::move(other.exit_watch_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    reaper_ = std::exchange(other.reaper_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { kill_and_reap(); }

void ChildProcess::kill_and_reap() noexcept {
  int pid = -1;
  if (reaper_) {
    // The reaper ends the tree and then itself; the kill signal would end the reaper alone.
    end_tree();
    pid = reaper_->reaped ? -1 : reaper_->pid;
    reaper_.reset();
    pid_ = -1;
  } else {
    if (pid_ < 0 || exit_status_) return;
    pid = std::exchange(pid_, -1);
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

void ChildProcess::end_tree() noexcept { reaper_->control.reset(); }

async::Task<Result<std::int32_t>> ChildProcess::wait_reported() {
  while (!exit_status_) {
    std::array<unsigned char, sizeof(int)> report{};
    boost::system::error_code error;
    // The reaper writes each report whole in one write, so a report is never read in parts.
    co_await asio::async_read(reaper_->status, asio::buffer(report),
                              asio::redirect_error(asio::use_awaitable, error));
    throw_if_aborted(error);
    if (error == asio::error::eof) co_return fail(platform::os_error_text(ECHILD));
    if (error) co_return fail(error_text(error));
    int status = 0;
    std::memcpy(&status, report.data(), sizeof status);
    exit_status_ = exit_status_of(status);
  }
  co_return *exit_status_;
}

async::Task<Result<std::int32_t>> ChildProcess::wait_for_tree() {
  if (!reaper_) co_return co_await wait();
  // The reaper reports the child's end before it exits itself.
  Result<std::int32_t> status = co_await wait_reported();
  while (!reaper_->reaped) {
    CO_ASSIGN_OR_RETURN(std::optional<std::int32_t> reaped, try_reap(reaper_->pid));
    if (reaped.has_value()) {
      reaper_->reaped = true;
      break;
    }
    boost::system::error_code error;
    co_await exit_watch_.async_wait(Pipe::wait_read, asio::redirect_error(asio::use_awaitable, error));
    throw_if_aborted(error);
    if (error) co_return fail(error_text(error));
  }
  co_return status;
}

async::Task<Result<std::int32_t>> ChildProcess::wait() {
  if (reaper_) co_return co_await wait_reported();
  if (pid_ < 0 && !exit_status_) co_return fail(platform::os_error_text(ECHILD));
  while (!exit_status_) {
    CO_ASSIGN_OR_RETURN(std::optional<std::int32_t> reaped, try_reap(pid_));
    if (reaped.has_value()) {
      exit_status_ = *reaped;
      break;
    }
    boost::system::error_code error;
    co_await exit_watch_.async_wait(Pipe::wait_read, asio::redirect_error(asio::use_awaitable, error));
    throw_if_aborted(error);
    if (error) co_return fail(error_text(error));
  }
  co_return *exit_status_;
}

Status<> ChildProcess::kill() {
  if (reaper_) {
    if (!reaper_->reaped) end_tree();
    return done;
  }
  if (exit_status_) return done;
  if (pid_ < 0) return fail(platform::os_error_text(ECHILD));
  if (::kill(pid_, SIGKILL) != 0) return fail(platform::os_error_text(errno));
  return done;
}

async::Task<Result<ChildOutput>> wait_with_output(ChildProcess& child, std::size_t keep_limit,
                                                  std::optional<std::chrono::milliseconds> exit_grace) {
  ChildOutput output;
  if (exit_grace) {
    auto first = co_await (drain_both(child, output, keep_limit) ||
                           exit_then_grace(child, output.exit_code, *exit_grace));
    if (first.index() == 1) {
      // The child has ended and its pipes stayed open through the grace: someone else holds them.
      std::string& exit_error = std::get<1>(first);
      if (!exit_error.empty()) co_return fail(std::move(exit_error));
      co_return output;
    }
    auto& [stdout_error, stderr_error] = std::get<0>(first);
    std::string exit_error = co_await wait_for_exit(child, output.exit_code);
    for (std::string* error : {&exit_error, &stdout_error, &stderr_error}) {
      if (!error->empty()) co_return fail(std::move(*error));
    }
    co_return output;
  }
  auto [stdout_error, stderr_error, exit_error] =
      co_await (drain(child.standard_output(), output.standard_output, keep_limit) &&
                drain(child.standard_error(), output.standard_error, keep_limit) &&
                wait_for_exit(child, output.exit_code));
  for (std::string* error : {&exit_error, &stdout_error, &stderr_error}) {
    if (!error->empty()) co_return fail(std::move(*error));
  }
  co_return output;
}

}  // namespace orvanta::platform
