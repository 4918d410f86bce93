#include "platform/process_tree_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace orvanta::platform {
namespace {

// The reaper's descriptors once it has set itself up, from 3 on; its 0, 1 and 2 stay the agent's.
enum Slot : int {
  kControl = 3,
  kStatus,
  kStart,
  kInput,
  kOutput,
  kError,
  kFirstFree,
};
constexpr int kSlotCount = kFirstFree - kControl;

// How long the reaper waits between rounds of killing: at first long enough for the killed to
// end and their children to come to it, so that a stop is quick; longer and longer while a
// process takes its time to end (one stuck in the kernel), so that looking costs little.
constexpr int kFirstKillRoundMs = 10;
constexpr int kLongestKillRoundMs = 500;
// A look at the children without any signal, for children that end without one.
constexpr int kQuietLookMs = 1000;

void write_number(int fd, std::int32_t value) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  std::size_t written = 0;
  while (written < sizeof value) {
    const ssize_t count = ::write(fd, bytes + written, sizeof value - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

[[noreturn]] void give_up(int start, int error) noexcept {
  write_number(start, -error);
  ::_exit(127);
}

// Moves the plan's descriptors into their slots and closes every other descriptor above the
// standard three. Zero, or the error number.
int take_slots(const ReaperPlan& plan) noexcept {
  std::array<int, kSlotCount> fds = {plan.control, plan.status, plan.start,
                                     plan.input,   plan.output, plan.error};
  // First out of the way of every slot, so that no move overwrites a descriptor still to move.
  for (int& fd : fds) {
    if (fd >= kFirstFree) continue;
    fd = ::fcntl(fd, F_DUPFD, kFirstFree);
    if (fd < 0) return errno;
  }
  for (std::size_t slot = 0; slot < fds.size(); ++slot) {
    if (::dup2(fds[slot], kControl + static_cast<int>(slot)) < 0) return errno;
  }
  if (::close_range(kFirstFree, ~0U, 0) != 0) return errno;
  // The start pipe ends for the agent when the program's exec succeeds.
  if (::fcntl(kStart, F_SETFD, FD_CLOEXEC) != 0) return errno;
  return 0;
}

// The program itself, in the reaper's fork: in a session of its own like every child of the
// agent, with the signal handling a fresh program expects, its standard streams and nothing else.
[[noreturn]] void become_program(const ReaperPlan& plan) noexcept {
  write_number(kStart, static_cast<std::int32_t>(::getpid()));
  if (::setsid() < 0) give_up(kStart, errno);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    ::sigaction(signal, &standard, nullptr);  // SIGKILL, SIGSTOP and the library's own refuse
  }
  sigset_t none;
  sigemptyset(&none);
  if (::dup2(kInput, STDIN_FILENO) < 0 || ::dup2(kOutput, STDOUT_FILENO) < 0 ||
      ::dup2(kError, STDERR_FILENO) < 0) {
    give_up(kStart, errno);
  }
  ::close_range(kInput, ~0U, 0);
  ::close_range(kControl, kStatus, 0);
  if (plan.working_folder != nullptr && ::chdir(plan.working_folder) != 0) give_up(kStart, errno);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  give_up(kStart, errno);
}

// A process number written in decimal; -1 for anything else.
pid_t number_of(const char* text) noexcept {
  if (*text == '\0') return -1;
  pid_t number = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || number > 100000000) return -1;
    number = number * 10 + (*text - '0');
  }
  return number;
}

// The parent of the process whose /proc entry is `name`, or -1 when it cannot be read (it may
// have ended meanwhile).
pid_t parent_of(int proc, const char* name) noexcept {
  std::array<char, 32> path{};
  std::size_t length = 0;
  for (; name[length] != '\0' && length + 6 < path.size(); ++length) path[length] = name[length];
  for (const char c : {'/', 's', 't', 'a', 't'}) path[length++] = c;
  const int fd = ::openat(proc, path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses, nothing after it does.
  std::array<char, 256> stat{};
  ssize_t count = -1;
  do {
    count = ::read(fd, stat.data(), stat.size());
  } while (count < 0 && errno == EINTR);
  ::close(fd);
  if (count <= 0) return -1;
  ssize_t at = count - 1;
  while (at >= 0 && stat[static_cast<std::size_t>(at)] != ')') --at;
  if (at < 0) return -1;
  at += 4;  // ") S "
  pid_t parent = 0;
  bool any = false;
  for (; at < count && stat[static_cast<std::size_t>(at)] >= '0' && stat[static_cast<std::size_t>(at)] <= '9';
       ++at) {
    parent = parent * 10 + (stat[static_cast<std::size_t>(at)] - '0');
    any = true;
  }
  return any ? parent : -1;
}

// Sends the kill signal to every living child of the reaper. A child keeps its number until the
// reaper reaps it, so the signal never reaches a stranger that took a freed number.
void kill_children() noexcept {
  const pid_t self = ::getpid();
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  alignas(dirent64) std::array<char, 8192> entries{};
  for (;;) {
    const ssize_t got = ::getdents64(proc, entries.data(), entries.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
      at += entry->d_reclen;
      const pid_t pid = number_of(entry->d_name);
      if (pid > 0 && parent_of(proc, entry->d_name) == self) ::kill(pid, SIGKILL);
    }
  }
  ::close(proc);
}

// Reaps every child that has ended, reporting the program's end; true once no child is left.
bool reap_ended(pid_t program, bool& program_ended) noexcept {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG | __WALL);
    if (pid > 0) {
      if (pid == program) {
        write_number(kStatus, status);
        program_ended = true;
      }
      continue;
    }
    if (pid == 0) return false;
    if (errno == EINTR) continue;
    return errno == ECHILD;
  }
}

void drain_signals(int signals) noexcept {
  std::array<signalfd_siginfo, 8> infos{};
  while (::read(signals, infos.data(), sizeof infos) > 0) {
  }
}

// Kills the children, round after round, until none is left: each killed child's own children
// come to the reaper as it ends, and are killed in the next round.
[[noreturn]] void end_tree(pid_t program, bool program_ended, int signals) noexcept {
  for (int round_ms = kFirstKillRoundMs;; round_ms = std::min(2 * round_ms, kLongestKillRoundMs)) {
    if (reap_ended(program, program_ended)) ::_exit(0);
    kill_children();
    pollfd ended{signals, POLLIN, 0};
    ::poll(&ended, 1, round_ms);
    drain_signals(signals);
  }
}

}  // namespace

void run_reaper(const ReaperPlan& plan) noexcept {
  if (const int error = take_slots(plan); error != 0) give_up(plan.start, error);
  // A session of its own, so that nothing sent to the agent's process group ends the reaper
  // before the tree; every signal it can block is blocked, and a child's end is read from a
  // descriptor.
  if (::setsid() < 0) give_up(kStart, errno);
  sigset_t all;
  sigfillset(&all);
  if (::sigprocmask(SIG_SETMASK, &all, nullptr) != 0) give_up(kStart, errno);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) != 0) give_up(kStart, errno);
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  const int signals = ::signalfd(-1, &child_ended, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) give_up(kStart, errno);

  const pid_t program = ::_Fork();
  if (program < 0) give_up(kStart, errno);
  if (program == 0) become_program(plan);
  // The program's streams and the start pipe are the program's alone now: the agent sees their
  // ends when the tree is done with them.
  ::close_range(kStart, kError, 0);

  bool program_ended = false;
  for (;;) {
    if (reap_ended(program, program_ended)) ::_exit(0);
    std::array<pollfd, 2> watched = {pollfd{kControl, POLLIN, 0}, pollfd{signals, POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), kQuietLookMs) < 0 && errno != EINTR) {
      end_tree(program, program_ended, signals);
    }
    if (watched[0].revents != 0) end_tree(program, program_ended, signals);
    drain_signals(signals);
  }
}

}  // namespace orvanta::platform
