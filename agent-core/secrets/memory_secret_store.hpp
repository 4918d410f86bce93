// A SecretStore that keeps the secret in memory, for the tests of the parts that use a store.
// Thread-safe. It can be told to fail its next calls, so that callers' failure paths can be
// tested.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "secrets/secret_store.hpp"

namespace orvanta::secrets {

class MemorySecretStore final : public SecretStore {
 public:
  // How many times each operation was called, failed calls included.
  struct Calls {
    std::size_t get = 0;
    std::size_t set = 0;
    std::size_t del = 0;
  };

  MemorySecretStore() = default;
  explicit MemorySecretStore(std::string secret);

  Result<std::optional<std::string>> get_secret() override;
  Status<> set_secret(std::string_view secret) override;
  Status<> delete_secret() override;

  // The next `count` calls, of whichever operation, fail with `sentence` and change nothing.
  void fail_next(std::string sentence, std::size_t count = 1);

  // The secret held now.
  std::optional<std::string> secret() const;
  Calls calls() const;

 private:
  // The failure the current call should give, if any; takes one from the pending failures.
  std::optional<std::string> take_failure();

  mutable std::mutex mutex_;
  std::optional<std::string> secret_;
  std::string failure_;
  std::size_t failures_left_ = 0;
  Calls calls_;
};

}  // namespace orvanta::secrets
