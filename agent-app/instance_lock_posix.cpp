#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "instance_lock.hpp"
#include "platform/host_fs.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::shell {

struct InstanceLock::Held {
  platform::UniqueFd fd;  // flock locks belong to the open file: closing it releases the lock
};

InstanceLock::InstanceLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

LockOutcome lock_file(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) {
    return LockFailure{"The lock file " + path + " could not be opened: " + platform::os_error_text(errno)};
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
    return InstanceLock(std::make_unique<InstanceLock::Held>(InstanceLock::Held{std::move(fd)}));
  }
  const int error = errno;
  if (error == EWOULDBLOCK) return LockHeldElsewhere{};
  return LockFailure{"The lock file " + path + " could not be locked: " + platform::os_error_text(error)};
}

}  // namespace orvanta::shell
