// Looks at other processes by their ids and sets the environment, for the tests that start processes (POSIX).
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <string>

#include "platform/host_fs.hpp"

namespace orvanta::testing {

// The system's errors for a program file, and a working folder, that are not there.
inline constexpr int kNoSuchProgramError = ENOENT;
inline constexpr int kNoSuchFolderError = ENOENT;

// The system's error for a plain file without the marks of a program.
inline constexpr int kNotAProgramError = EACCES;

// The system's text of one of its error codes (an errno).
inline std::string system_error_text(int code) { return platform::os_error_text(code); }

// The exit status of a child that the agent killed.
inline constexpr int kKilledStatus = -SIGKILL;

// True while a process `pid` exists (a zombie still counts).
inline bool process_exists(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

inline bool process_alive(int pid) { return ::kill(pid, 0) == 0; }

inline void kill_process(int pid) { ::kill(pid, SIGKILL); }

// Sets (or removes) a variable of this process's environment, which the children inherit.
inline void set_environment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}
inline void unset_environment(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace orvanta::testing
