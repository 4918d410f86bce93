#include "instance_lock.hpp"

#include "make_folders.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

LockOutcome acquire_instance_lock(const std::string& state_dir) {
  if (Status<> made = make_folders(state_dir); !made) {
    return LockFailure{"The state folder " + state_dir + " could not be made: " + made.error()};
  }
  return lock_file(platform::join_path(state_dir, kLockFileName));
}

}  // namespace orvanta::shell
