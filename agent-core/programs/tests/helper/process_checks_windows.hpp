// Looks at other processes by their ids, for the tests that start the stand-in program (Windows).
#pragma once

#include <windows.h>

namespace orvanta::testing {

// The system's errors for a program file, and a working folder, that are not there.
inline constexpr int kNoSuchProgramError = ERROR_FILE_NOT_FOUND;
inline constexpr int kNoSuchFolderError = ERROR_DIRECTORY;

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

}  // namespace orvanta::testing
