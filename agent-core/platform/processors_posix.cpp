/*
 * Counts the processors in the calling thread's affinity mask, falling back to the hardware's
 * count, or 1, when the mask cannot be read.
 */
#include "platform/processors.hpp"

#include <sched.h>

#include <thread>

namespace orvanta::platform {

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? processors : 1;
}

}  // namespace orvanta::platform
