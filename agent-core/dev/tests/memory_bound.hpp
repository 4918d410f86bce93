// Running a piece of a test in a child process held to a memory bound, so that a blow-up fails
// the test instead of passing slowly.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <new>

#include "testing/limited_child.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ORVANTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANTA_ADDRESS_SANITIZER 1
#endif
#endif

namespace orvanta::testing {

// Runs `body` in a child process whose memory may grow by at most `bytes`: true when the body
// gave true within that. Without AddressSanitizer the child's address space is limited, so that
// an allocation past it fails; under it (its shadow memory reserves terabytes of address space)
// the child's peak resident memory is measured from where it stood when the body began.
// `prepare` runs in the child before the bound is set (to start threads, whose stacks take
// address space of their own: a fork keeps only the thread that forked).
inline bool within_memory(
    std::size_t bytes, const std::function<bool()>& body, const std::function<void()>& prepare = [] {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    bool kept = false;
#ifdef ORVANTA_ADDRESS_SANITIZER
    reset_peak_memory();  // the peak starts again from what is resident now
    const std::uint64_t before = status_kb("VmHWM");
    const bool answered = body();
    kept = answered && (status_kb("VmHWM") - before) * 1024 <= bytes;
#else
    const rlimit limit{status_kb("VmSize") * 1024 + bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
      kept = body();
    } catch (const std::bad_alloc&) {
    }
#endif
    ::_exit(kept ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orvanta::testing
