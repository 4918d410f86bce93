#include "start_failure_windows.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "base/wide_text_windows.hpp"
#include "log_setup.hpp"
#include "single_start.hpp"

namespace orvanta::shell {

void end_with_start_failure(const std::string& error) {
  const std::string message = "Orvanta Agent could not start: " + error;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  flush_log();
  ::MessageBoxW(nullptr, wide_from_utf8(message).c_str(), L"Orvanta Agent", MB_OK | MB_ICONERROR);
  // The runtime's workers and the wake listener are still running: the process ends here
  // without unwinding them.
  std::_Exit(kStartFailure);
}

}  // namespace orvanta::shell
