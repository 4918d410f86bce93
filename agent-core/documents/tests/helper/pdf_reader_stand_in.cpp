// A stand-in for the PDF reader's program in the tests of what happens when it misbehaves. Built
// twice: as orvanta_test_pdf_hang it never ends, as orvanta_test_pdf_crash it dies of a fault.
// Both first write their process id to the file that ORVANTA_STAND_IN_PID_FILE names, if any.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>

#include "../../../programs/tests/helper/self_start.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

#ifdef _WIN32
// The environment is read as UTF-16: the narrow one is in the ANSI code page.
std::optional<std::filesystem::path> pid_file() {
  const wchar_t* value = ::_wgetenv(L"ORVANTA_STAND_IN_PID_FILE");
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

[[noreturn, maybe_unused]] void crash() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  std::abort();
}
#else
std::optional<std::filesystem::path> pid_file() {
  const char* value = std::getenv("ORVANTA_STAND_IN_PID_FILE");
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

[[noreturn, maybe_unused]] void crash() {
  ::raise(SIGSEGV);
  std::abort();
}
#endif

}  // namespace

int main() {
  if (const std::optional<std::filesystem::path> file = pid_file()) {
    std::filesystem::path part = *file;
    part += ".part";
    std::ofstream(part) << orvanta::testing::own_pid() << "\n";
    std::error_code ignored;
    std::filesystem::rename(part, *file, ignored);
  }
#ifdef ORVANTA_STAND_IN_CRASH
  crash();
#endif
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
