// orvanta-reaper: holds one whole process tree for the agent, so that nothing a developer shell
// command leaves running (in a session of its own, by a double fork, after its shell ended)
// outlives the command's end. platform/reaper_protocol.hpp gives how the agent starts it and
// what its pipes carry.
//
//   orvanta-reaper PROGRAM [ARGUMENT...]
//
// It is the child subreaper of the tree, so every process that the tree's processes leave behind
// becomes its own child. When the control pipe becomes readable or closed it kills its children,
// round after round, until none is left: each killed child's own children come to it as the
// child ends. A process keeps its number until its parent reaps it, so the kill signal never
// reaches a stranger that took a freed number.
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

#include "platform/reaper_protocol.hpp"

extern char** environ;

namespace {

using orvanta::platform::kReaperControlFd;
using orvanta::platform::kReaperStartFd;
using orvanta::platform::kReaperStatusFd;

// How long the reaper waits between rounds of killing: at first long enough for the killed to
// end and their children to come to it, so that a stop is quick; longer and longer while a
// process takes its time to end (one stuck in the kernel), so that looking costs little.
constexpr int kFirstKillRoundMs = 10;
constexpr int kLongestKillRoundMs = 500;
// A look at the children without any signal, for children that end without one.
constexpr int kQuietLookMs = 1000;

void write_number(int fd, std::int32_t value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  std::size_t written = 0;
  while (written < sizeof value) {
    const ssize_t count = ::write(fd, bytes + written, sizeof value - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

[[noreturn]] void give_up(int error) {
  write_number(kReaperStartFd, -error);
  ::_exit(127);
}

// The program itself, in the reaper's fork: in a session of its own like every child of the
// agent, with the signal mask a fresh program expects, its standard streams and nothing else.
[[noreturn]] void become_program(char** argv) {
  write_number(kReaperStartFd, static_cast<std::int32_t>(::getpid()));
  if (::setsid() < 0) give_up(errno);
  ::close_range(kReaperControlFd, kReaperStatusFd, 0);
  ::close_range(kReaperStartFd + 1, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, environ);
  give_up(errno);
}

// A process number written in decimal; -1 for anything else.
pid_t number_of(const char* text) {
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
pid_t parent_of(int proc, const char* name) {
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
  const auto end = stat.begin() + count;
  auto at = std::find(std::make_reverse_iterator(end), stat.rend(), ')').base();
  if (at == stat.begin() || end - at < 4) return -1;
  at += 3;  // " S "
  pid_t parent = 0;
  bool any = false;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    parent = parent * 10 + (*at - '0');
    any = true;
  }
  return any ? parent : -1;
}

// Sends the kill signal to every living child of the reaper.
void kill_children() {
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
bool reap_ended(pid_t program) {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG | __WALL);
    if (pid > 0) {
      if (pid == program) write_number(kReaperStatusFd, status);
      continue;
    }
    if (pid == 0) return false;
    if (errno == EINTR) continue;
    return errno == ECHILD;
  }
}

void drain_signals(int signals) {
  std::array<signalfd_siginfo, 8> infos{};
  while (::read(signals, infos.data(), sizeof infos) > 0) {
  }
}

[[noreturn]] void end_tree(pid_t program, int signals) {
  for (int round_ms = kFirstKillRoundMs;; round_ms = std::min(2 * round_ms, kLongestKillRoundMs)) {
    if (reap_ended(program)) ::_exit(0);
    kill_children();
    pollfd ended{signals, POLLIN, 0};
    ::poll(&ended, 1, round_ms);
    drain_signals(signals);
  }
}

// The reaper's own standard streams go nowhere once the program has them: the tree's pipes end
// when the tree is done with them, not when the reaper is.
void let_go_of_the_streams() {
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (nothing < 0 || ::dup2(nothing, fd) < 0) ::close(fd);
  }
  if (nothing > STDERR_FILENO) ::close(nothing);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) give_up(EINVAL);
  // The start pipe ends for the agent when the program's exec succeeds.
  if (::fcntl(kReaperStartFd, F_SETFD, FD_CLOEXEC) != 0) give_up(errno);
  // Every signal it can block is blocked, so that only the kill signal ends the reaper before
  // the tree; a child's end is read from a descriptor.
  sigset_t all;
  sigfillset(&all);
  if (::sigprocmask(SIG_SETMASK, &all, nullptr) != 0) give_up(errno);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) != 0) give_up(errno);
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  const int signals = ::signalfd(-1, &child_ended, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) give_up(errno);

  const pid_t program = ::fork();
  if (program < 0) give_up(errno);
  if (program == 0) become_program(argv + 1);
  ::close(kReaperStartFd);
  let_go_of_the_streams();

  for (;;) {
    if (reap_ended(program)) ::_exit(0);
    std::array<pollfd, 2> watched = {pollfd{kReaperControlFd, POLLIN, 0}, pollfd{signals, POLLIN, 0}};
    const int ready = ::poll(watched.data(), watched.size(), kQuietLookMs);
    if ((ready < 0 && errno != EINTR) || watched[0].revents != 0) end_tree(program, signals);
    drain_signals(signals);
  }
}
