// The running stand-in program's own process id, and starting one more copy of it on its own
// standard input and outputs, which the copy inherits and holds. Header-only, for programs that
// link nothing of ours.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

#include "utf8_arguments.hpp"

namespace orvanta::testing {

inline long long own_pid() {
#ifdef _WIN32
  return static_cast<long long>(::GetCurrentProcessId());
#else
  return static_cast<long long>(::getpid());
#endif
}

// Starts this program with `args` (UTF-8) after its name; the copy's process id, or -1.
inline long long start_self(const std::vector<std::string>& args) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return -1;
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  for (const std::string& arg : args) line += L" \"" + path_of(arg).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    return -1;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return static_cast<long long>(started.dwProcessId);
#else
  std::vector<std::string> texts = {"/proc/self/exe"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return static_cast<long long>(pid);
#endif
}

}  // namespace orvanta::testing
