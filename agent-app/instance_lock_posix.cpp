#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "make_folders.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

LockOutcome acquire_instance_lock(const std::string& state_dir) {
  if (Status<> made = make_folders(state_dir); !made) {
    return LockFailure{"The state folder " + state_dir + " could not be made: " + made.error()};
  }
  const std::string path = platform::join_path(state_dir, kLockFileName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return LockFailure{"The lock file " + path + " could not be opened: " + platform::os_error_text(errno)};
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd);
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return LockHeldElsewhere{};
  return LockFailure{"The lock file " + path + " could not be locked: " + platform::os_error_text(error)};
}

}  // namespace orvanta::shell
