#include <unistd.h>

#include <cstdlib>
#include <string>

#include "autostart.hpp"
#include "main_window_engine.hpp"

namespace orvanta::shell {

namespace {

constexpr const char* kAllocatorVariable = "Malloc";

}  // namespace

void choose_web_engine_allocator(char** argv) {
  // WebKit's own allocator keeps a scavenger thread in each of its processes. After any
  // allocation that thread wakes about eight times a second, for seconds, and walks every
  // thread's caches; the page's status read of each second keeps it awake for good, in the web
  // process and in this one, where it costs more than the read itself. "Malloc=1" gives WebKit
  // the C library's allocator instead, which has no such thread. WebKit reads it as its library
  // loads, before main: this process starts itself again with it, and the web processes inherit
  // it. Once it is set (by that start, or by the person), nothing changes.
  if (std::getenv(kAllocatorVariable) != nullptr) return;
  if (::setenv(kAllocatorVariable, "1", 1) != 0) return;
  const Result<std::string> program = running_program_path();
  if (program) ::execv(program->c_str(), argv);
  // Not started again: this process keeps WebKit's allocator; its web processes still get the
  // C library's.
}

}  // namespace orvanta::shell
