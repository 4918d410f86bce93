// Looks at other processes by their ids, and sets the environment the processes a test starts
// inherit, on every system (process_checks_posix.hpp, process_checks_windows.hpp).
#pragma once

#include <chrono>
#include <thread>

#ifdef _WIN32
#include "programs/tests/helper/process_checks_windows.hpp"
#else
#include "programs/tests/helper/process_checks_posix.hpp"
#endif

namespace orvanta::testing {

// Generous bounds for waits on other processes; the waits end as soon as their condition holds.
inline constexpr std::chrono::seconds kPatience{20};
inline constexpr std::chrono::milliseconds kPollStep{10};

// True once no process `pid` exists any more (killed and reaped), waiting for that a while.
inline bool process_gone(int pid) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (!process_exists(pid)) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

}  // namespace orvanta::testing
