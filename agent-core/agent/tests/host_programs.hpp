// The long sleep that the agent's tests start, as a job or as the program `sleep` that a call
// names, and follow until it has ended. POSIX: /bin/sleep for a number of seconds no other process
// sleeps, found among the living processes through /proc. Windows: the stand-in program copied as
// sleep.exe into a folder of its own, which writes its process id to a file, found by that id.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/host_paths.hpp"
#include "programs/tests/helper/process_checks.hpp"
#include "testing/process_marks.hpp"
#include "testing/temp_dir.hpp"

#ifdef _WIN32
#include "platform/path_text.hpp"
#include "programs/tests/helper/test_child.hpp"
#endif

namespace orvanta::testing {

#ifdef _WIN32
// The folder that holds sleep.exe, made once for the test program.
inline const TempDir& sleep_program_folder() {
  static const TempDir folder;
  static const bool copied =
      std::filesystem::copy_file(platform::path_from_utf8(kTestChild), folder.path() / L"sleep.exe");
  (void)copied;
  return folder;
}
#endif

// A search path on which `sleep` is the long sleep (and, on POSIX, the system's other programs).
inline std::string sleep_search_path() {
#ifdef _WIN32
  return platform::host_path_flavor().join_search_path({sleep_program_folder().str()}).value();
#else
  return "/usr/bin:/bin";
#endif
}

// The program that a command names to find, on sleep_search_path(), the system's program
// `posix_name`: that name on POSIX; on Windows the long sleep, the one program there.
inline std::string found_program([[maybe_unused]] const std::string& posix_name) {
#ifdef _WIN32
  return "sleep";
#else
  return posix_name;
#endif
}

// How the name of a program file ends.
#ifdef _WIN32
inline const std::string kProgramEnding = ".exe";
#else
inline const std::string kProgramEnding;
#endif

// The program file that stands in for the system's program file `posix_file`: that file on
// POSIX; on Windows the long sleep's, the one program there.
inline std::string program_file([[maybe_unused]] const std::string& posix_file) {
#ifdef _WIN32
  return platform::utf8_from_path(sleep_program_folder().path() / L"sleep.exe");
#else
  return posix_file;
#endif
}

class LongSleep {
 public:
  LongSleep() {
#ifndef _WIN32
    marker_ = unique_sleep_seconds();
#endif
  }

  // The arguments after `sleep`.
  std::vector<std::string> args() const {
#ifdef _WIN32
    return {"sleep", "600000", pid_file()};
#else
    return {marker_};
#endif
  }

  // Starting it directly, as a job's program is started.
  platform::ChildSpec spec() const { return {program_file("/bin/sleep"), args(), {}}; }

  // A shell command that leaves the long sleep running and ends at once.
  std::string left_by_shell() const {
#ifdef _WIN32
    // The stand-in program starts the sleep on its own outputs and ends.
    return program_file("/bin/sleep") + " grandchild " + pid_file();
#else
    return "(sleep 0.1; exec sleep " + marker_ + ") & exit 0";
#endif
  }

  bool running() const {
#ifdef _WIN32
    const std::optional<int> pid = read_pid_file(pid_file());
    return pid && process_alive(*pid);
#else
    return process_with_argument(marker_);
#endif
  }

  // Once it has run: true when it no longer does.
  bool ended() const {
#ifdef _WIN32
    const std::optional<int> pid = read_pid_file(pid_file());
    return pid && !process_exists(*pid);
#else
    return !process_with_argument(marker_);
#endif
  }

 private:
#ifdef _WIN32
  std::string pid_file() const { return pid_folder_.at("sleep.pid"); }
  TempDir pid_folder_;
#else
  std::string marker_;
#endif
};

}  // namespace orvanta::testing
