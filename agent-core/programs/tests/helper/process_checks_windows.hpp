// Looks at other processes by their ids and sets the environment, for the tests that start processes (Windows).
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "base/error_text.hpp"

namespace orvanta::testing {

// The system's errors for a program file, and a working folder, that are not there.
inline constexpr int kNoSuchProgramError = ERROR_FILE_NOT_FOUND;
inline constexpr int kNoSuchFolderError = ERROR_DIRECTORY;

// The system's error for a plain file without the marks of a program.
inline constexpr int kNotAProgramError = ERROR_BAD_EXE_FORMAT;

// The system's text of one of its error codes (a Windows error code).
inline std::string system_error_text(int code) {
  return orvanta::error_text(std::error_code(code, std::system_category()));
}

// The exit status of a child that the agent killed.
inline constexpr int kKilledStatus = 1;

// True while a process `pid` runs: it can be opened and has not ended.
inline bool process_alive(int pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

inline bool process_exists(int pid) { return process_alive(pid); }

inline void kill_process(int pid) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

// Sets (or removes) a variable of this process's environment, which the children inherit; the
// texts are UTF-8, the environment UTF-16.
inline std::wstring wide_of(const std::string& utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}
inline void set_environment(const std::string& name, const std::string& value) {
  ::_wputenv_s(wide_of(name).c_str(), wide_of(value).c_str());
}
inline void unset_environment(const std::string& name) { ::_wputenv_s(wide_of(name).c_str(), L""); }

}  // namespace orvanta::testing
