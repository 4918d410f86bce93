#include "platform/program_file_spawn.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_fs.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace orvanta::platform {
namespace {

// Closes every descriptor from `first` on but `keep_a` and `keep_b`.
void close_all_but(int first, int keep_a, int keep_b) {
  const int low = std::min(keep_a, keep_b);
  const int high = std::max(keep_a, keep_b);
  if (low > first) ::syscall(SYS_close_range, first, low - 1, 0U);
  if (high > low + 1) ::syscall(SYS_close_range, low + 1, high - 1, 0U);
  ::syscall(SYS_close_range, high + 1, ~0U, 0U);
}

// In the child after fork: only calls that are safe there. Tells the parent the error through
// `report` when it cannot run the program.
[[noreturn]] void become_program(int program, char* const argv[], int standard_input, int standard_output,
                                 int standard_error, const char* working_folder, int report) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  int error = 0;
  if (::setsid() < 0) error = errno;
  const int input = standard_input >= 0 ? standard_input : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (error == 0 && input < 0) error = errno;
  if (error == 0 && (::dup2(input, STDIN_FILENO) < 0 || ::dup2(standard_output, STDOUT_FILENO) < 0 ||
                     ::dup2(standard_error, STDERR_FILENO) < 0)) {
    error = errno;
  }
  if (error == 0 && working_folder != nullptr && ::chdir(working_folder) != 0) error = errno;
  if (error == 0) {
    // The program's descriptor and the report's are close-on-exec: the exec closes them too.
    close_all_but(STDERR_FILENO + 1, program, report);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::syscall(SYS_execveat, program, "", argv, environ, AT_EMPTY_PATH);
    error = errno;
  }
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

Result<int> spawn_program_file(int program, char* const argv[], int standard_input, int standard_output,
                               int standard_error, const std::optional<std::string>& working_folder) {
  int report_fds[2];
  if (::pipe2(report_fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  UniqueFd report_read(report_fds[0]);
  UniqueFd report_write(report_fds[1]);
  if (report_write.get() <= STDERR_FILENO) {
    report_write = UniqueFd(::fcntl(report_write.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!report_write) return fail(os_error_text(errno));
  }
  // No handler of the agent's may run in the child before the child has set them all back.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_program(program, argv, standard_input, standard_output, standard_error,
                   working_folder ? working_folder->c_str() : nullptr, report_write.get());
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return fail(os_error_text(fork_error));
  report_write.reset();
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return pid;  // the exec closed the report: the program runs
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return fail(os_error_text(error));
}

}  // namespace orvanta::platform
