// The link secret in the platform's secret storage, as one item of the current user: on Windows
// a generic credential of the Credential Manager, on Linux an item of the Secret Service (reached
// through libsecret); never a plain file.
//
// The stored item, which later builds must keep finding:
//   Windows: target name the target name (entry name, a point, the service), user name the entry
//   name, persistence enterprise;
//   Linux: service "com.orvanta.agent.win", user name the entry name (the item's two
//   attributes), label the target name;
//   both: the secret as the text's UTF-16 little-endian code units without a terminator.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "secrets/secret_store.hpp"

namespace orvanta::secrets {

class CredentialSecretStore final : public SecretStore {
 public:
  static constexpr std::string_view service = "com.orvanta.agent.win";

  // `entry_name` comes from secret_entry_name. The store keeps nothing else: no secret and no
  // handle between calls.
  explicit CredentialSecretStore(std::string entry_name) : entry_name_(std::move(entry_name)) {}

  const std::string& entry_name() const { return entry_name_; }
  // The entry name, a point and the service.
  std::string target_name() const { return entry_name_ + "." + std::string(service); }

  Result<std::optional<std::string>> get_secret() override;
  Status<> set_secret(std::string_view secret) override;
  Status<> delete_secret() override;

 private:
  std::string entry_name_;
};

}  // namespace orvanta::secrets
