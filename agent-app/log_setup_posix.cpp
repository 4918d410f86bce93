#include "log_setup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "base/log.hpp"
#include "make_folders.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

namespace {

// The descriptor of agent.log, kept open until the process ends; -1 without a log file.
std::atomic<int> log_file_fd{-1};

}  // namespace

void setup_logging(const std::string& state_dir) {
  if (::isatty(STDERR_FILENO) == 1) {
    log::set_sink(log::fd_sink(STDERR_FILENO));
    return;
  }
  (void)make_folders(state_dir);  // a failure shows as the log file's own failure below
  const std::string path = platform::join_path(state_dir, kLogFileName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    log::set_sink(nullptr);
    return;
  }
  log_file_fd.store(fd);
  log::set_sink(log::fd_sink(fd));
}

void flush_log() {
  const int fd = log_file_fd.load();
  if (fd >= 0) ::fdatasync(fd);
}

}  // namespace orvanta::shell
