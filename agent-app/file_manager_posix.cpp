#include "file_manager.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/host_fs.hpp"

extern char** environ;

namespace orvanta::shell {

Status<> open_in_file_manager(const std::string& folder) {
  std::string program = "xdg-open";
  // The opener takes no "--"; a relative folder that starts with '-' is written so that it
  // cannot be read as an option.
  std::string argument = folder.starts_with('-') ? "./" + folder : folder;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return fail(platform::os_error_text(error));
  // Reaped on a plain thread, so that the opener never stays behind as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return done;
}

}  // namespace orvanta::shell
