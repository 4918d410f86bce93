// One instance per state folder: the first instance holds an exclusive lock on the file `lock`
// in the state folder for its whole life; the system releases it when the process ends.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace orvanta::shell {

inline constexpr std::string_view kLockFileName = "lock";

// The lock, held while this object lives (the program keeps it until the process ends).
class InstanceLock {
 public:
  explicit InstanceLock(int fd) : fd_(fd) {}
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  int fd_ = -1;
};

// Another process holds the lock: the start becomes a waking start.
struct LockHeldElsewhere {};

// The lock could not be tried at all; the text says why.
struct LockFailure {
  std::string error;
};

using LockOutcome = std::variant<InstanceLock, LockHeldElsewhere, LockFailure>;

// Creates the state folder (and its parents) when missing, opens `lock` in it (created when
// missing, never emptied, closed on exec) and takes the exclusive lock without waiting.
LockOutcome acquire_instance_lock(const std::string& state_dir);

}  // namespace orvanta::shell
