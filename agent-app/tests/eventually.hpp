// Waiting in a test for something another thread or process makes true, polling with a limit.
#pragma once

#include <chrono>
#include <thread>

namespace orvanta::shell::testing {

// Whether `check()` became true within `limit`, asked every 20 ms.
template <typename Check>
bool eventually(Check check, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

}  // namespace orvanta::shell::testing
