// Where the link secret lives: the bearer secret that proves to the cloud that this agent holds
// the pairing. Users hold a store as std::shared_ptr<SecretStore> and never learn which
// implementation they have.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::secrets {

class SecretStore {
 public:
  SecretStore() = default;
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  // The secret; nullopt when none is stored; or a sentence saying why it could not be read.
  virtual Result<std::optional<std::string>> get_secret() = 0;
  // Stores `secret`, replacing the one stored before; or a sentence.
  virtual Status<> set_secret(std::string_view secret) = 0;
  // Removes the secret; done also when none was stored; or a sentence.
  virtual Status<> delete_secret() = 0;

  virtual ~SecretStore() = default;
};

}  // namespace orvanta::secrets
