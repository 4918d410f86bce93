// One instance per state folder: the first instance holds an exclusive lock on the file `lock`
// in the state folder for its whole life; the system releases it when the process ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace orvanta::shell {

inline constexpr std::string_view kLockFileName = "lock";

// The lock, held while this object lives (the program keeps it until the process ends).
class InstanceLock {
 public:
  // The open, locked file; each system's backend defines it.
  struct Held;

  explicit InstanceLock(std::unique_ptr<Held> held);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock();

 private:
  std::unique_ptr<Held> held_;
};

// Another process holds the lock: the start becomes a waking start.
struct LockHeldElsewhere {};

// The lock could not be tried at all; the text says why.
struct LockFailure {
  std::string error;
};

using LockOutcome = std::variant<InstanceLock, LockHeldElsewhere, LockFailure>;

// Creates the state folder (and its parents) when missing, opens `lock` in it and takes the lock
// (lock_file).
LockOutcome acquire_instance_lock(const std::string& state_dir);

// This system's step: opens the file at `path` (created when missing, never emptied, not
// inherited by programs the agent starts) and takes the exclusive lock without waiting.
LockOutcome lock_file(const std::string& path);

}  // namespace orvanta::shell
