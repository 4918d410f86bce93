// Runs a piece of a test in a forked child process under a limit of CPU time and of how much its
// peak resident memory may grow, so that work that blows up fails the test instead of passing
// slowly. The memory is measured rather than limited: the sanitizers of the test build reserve far
// more address space than any address-space limit that would catch a blow-up.
//
// POSIX only (fork, resource limits, /proc): a test that uses it is a *_posix_test.cpp, or is
// listed in cmake/windows-tests.cmake with its reason.
#pragma once

#ifdef _WIN32
#error "testing/limited_child.hpp forks and sets resource limits: its tests are POSIX-only"
#endif

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace orvanta::testing {

// A line of /proc/self/status such as "VmRSS", "VmHWM" or "VmSize", in kB; 0 when it cannot be
// read.
inline std::uint64_t status_kb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key + ":") {
      std::uint64_t kb = 0;
      status >> kb;
      return kb;
    }
  }
  return 0;
}

// Starts this process's peak resident size ("VmHWM") again from what it holds now; false when it
// cannot.
inline bool reset_peak_memory() {
  const int clear = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (clear < 0) return false;
  const bool reset = ::write(clear, "5", 1) == 1;
  ::close(clear);
  return reset;
}

namespace limited_child_detail {

// How the child's work went, as the child tells it.
inline std::string judged(const std::function<bool()>& work, std::uint64_t max_growth_mb) {
  if (!reset_peak_memory()) return "could not reset the peak memory";
  const std::uint64_t before = status_kb("VmRSS");
  const bool passed = work();
  const std::uint64_t peak = status_kb("VmHWM");
  const std::uint64_t grown_mb = peak > before ? (peak - before) / 1024 : 0;
  if (grown_mb > max_growth_mb) return "grew by " + std::to_string(grown_mb) + " MB";
  return passed ? "passed" : "failed";
}

}  // namespace limited_child_detail

// How the child ended: "passed" when `work` returned true within `cpu_seconds` of CPU time with
// its peak resident memory grown by at most `max_growth_mb`; "failed" when `work` returned false;
// "grew by N MB" past the bound; else how the child was ended (the CPU limit sends SIGXCPU, 24).
inline std::string run_in_limited_child(unsigned cpu_seconds, std::uint64_t max_growth_mb,
                                        const std::function<bool()>& work) {
  int told[2];
  if (::pipe2(told, O_CLOEXEC) != 0) return "could not make a pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "could not fork";
  if (pid == 0) {
    ::close(told[0]);
    const rlimit limit{cpu_seconds, cpu_seconds + 1};
    ::setrlimit(RLIMIT_CPU, &limit);
    const std::string end = limited_child_detail::judged(work, max_growth_mb);
    const ssize_t written = ::write(told[1], end.data(), end.size());
    ::_exit(written == static_cast<ssize_t>(end.size()) ? 0 : 1);
  }
  ::close(told[1]);
  std::string end;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(told[0], buffer, sizeof buffer);
    if (got > 0) {
      end.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(told[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "could not be waited for";
  }
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return end.empty() ? "ended without a word" : end;
}

}  // namespace orvanta::testing
