#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/processors.hpp"

namespace orvanta::platform {

std::size_t usable_processors() {
  // The process's affinity covers the processors of its group; without one, every active one.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active > 0 ? active : 1;
}

}  // namespace orvanta::platform
