// Looks at other processes by their ids, for the tests that start the stand-in program (POSIX).
#pragma once

#include <signal.h>

#include <cerrno>

namespace orvanta::testing {

// The system's errors for a program file, and a working folder, that are not there.
inline constexpr int kNoSuchProgramError = ENOENT;
inline constexpr int kNoSuchFolderError = ENOENT;

// The exit status of a child that the agent killed.
inline constexpr int kKilledStatus = -SIGKILL;

// True while a process `pid` exists (a zombie still counts).
inline bool process_exists(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

inline bool process_alive(int pid) { return ::kill(pid, 0) == 0; }

inline void kill_process(int pid) { ::kill(pid, SIGKILL); }

}  // namespace orvanta::testing
