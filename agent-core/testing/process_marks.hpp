// Marks that tell one test's processes apart from every other process on the machine, and (on
// POSIX) a look through /proc for the living processes that carry one. Windows has no /proc: a
// test there follows its processes by the ids they write (programs/tests/helper/test_child.hpp).
#pragma once

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <random>
#include <string>

namespace orvanta::testing {

// A number of seconds no other process on this machine sleeps: the mark of one test's sleep.
inline std::string unique_sleep_seconds() {
  std::random_device device;
  return std::to_string(1000 + device() % 9000) + "." + std::to_string(100000 + device() % 900000);
}

#ifndef _WIN32
// The whole content of a file under /proc, or empty when it cannot be read (its process may end
// while it is read, which an ifstream reports by throwing).
inline std::string proc_file(const std::string& path) {
  std::string content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return content;
}

// True while a living process has `argument` among its arguments.
inline bool process_with_argument(const std::string& argument) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string args = proc_file("/proc/" + pid + "/cmdline");
    if (args.find(std::string(1, '\0') + argument + std::string(1, '\0')) == std::string::npos) continue;
    // The state follows the name in parentheses, which may itself hold blanks and parentheses.
    const std::string stat = proc_file("/proc/" + pid + "/stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z')
      found = true;
  }
  ::closedir(proc);
  return found;
}
#endif

}  // namespace orvanta::testing
