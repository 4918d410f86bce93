#include "single_start.hpp"

#include "wake_client.hpp"

namespace orvanta::shell {

std::variant<InstanceLock, StartEnds> start_single_instance(const std::string& state_dir) {
  LockOutcome lock = acquire_instance_lock(state_dir);
  if (auto* held = std::get_if<InstanceLock>(&lock)) return std::move(*held);
  if (const auto* failure = std::get_if<LockFailure>(&lock)) return StartEnds{kStartFailure, failure->error};
  if (wake_running_instance(state_dir)) return StartEnds{0, std::nullopt};
  return StartEnds{0, std::string(kAlreadyRunning)};
}

}  // namespace orvanta::shell
