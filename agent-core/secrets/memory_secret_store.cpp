#include "secrets/memory_secret_store.hpp"

#include <utility>

namespace orvanta::secrets {

MemorySecretStore::MemorySecretStore(std::string secret) : secret_(std::move(secret)) {}

Result<std::optional<std::string>> MemorySecretStore::get_secret() {
  std::lock_guard lock(mutex_);
  ++calls_.get;
  if (auto failure = take_failure()) {
    return fail(std::move(*failure));
  }
  return secret_;
}

Status<> MemorySecretStore::set_secret(std::string_view secret) {
  std::lock_guard lock(mutex_);
  ++calls_.set;
  if (auto failure = take_failure()) {
    return fail(std::move(*failure));
  }
  secret_ = std::string(secret);
  return done;
}

Status<> MemorySecretStore::delete_secret() {
  std::lock_guard lock(mutex_);
  ++calls_.del;
  if (auto failure = take_failure()) {
    return fail(std::move(*failure));
  }
  secret_.reset();
  return done;
}

void MemorySecretStore::fail_next(std::string sentence, std::size_t count) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(sentence);
  failures_left_ = count;
}

std::optional<std::string> MemorySecretStore::secret() const {
  std::lock_guard lock(mutex_);
  return secret_;
}

MemorySecretStore::Calls MemorySecretStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<std::string> MemorySecretStore::take_failure() {
  if (failures_left_ == 0) {
    return std::nullopt;
  }
  --failures_left_;
  return failure_;
}

}  // namespace orvanta::secrets
