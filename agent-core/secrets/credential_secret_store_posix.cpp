// The link secret as an item of the Secret Service, through libsecret. The item lives in the
// default collection; its attributes identify it, its secret is the text as UTF-16
// little-endian bytes (content type application/octet-stream). Every buffer of ours that held
// the secret is overwritten with zeros before it is released. Nothing here logs.
#include "secrets/credential_secret_store.hpp"

#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <utility>

#include "secrets/credential_parts.hpp"
#include "secrets/utf16le.hpp"

namespace orvanta::secrets {

namespace {

constexpr const char* octet_stream = "application/octet-stream";

const SecretSchema* link_secret_schema() {
  static const SecretSchema schema = {"com.orvanta.agent.win",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// A GError slot for one libsecret call, freed at the end of the scope.
struct ErrorSlot {
  GError* error = nullptr;
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() {
    if (error != nullptr) {
      g_error_free(error);
    }
  }
};

// The session bus or the Secret Service on it could not be reached at all.
bool is_unreachable(const GError& error) {
  if (error.domain == G_IO_ERROR) {
    // Connecting to the bus: no address, no socket, refused, closed. An error that a
    // service sent back arrives as G_IO_ERROR_DBUS_ERROR when GLib does not know its name.
    return error.code != G_IO_ERROR_DBUS_ERROR;
  }
  if (error.domain == G_DBUS_ERROR) {
    switch (error.code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_BAD_ADDRESS:
      case G_DBUS_ERROR_NO_NETWORK:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
      case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY: return true;
      default: return false;
    }
  }
  return false;
}

// The layer's description of a libsecret failure.
std::string layer_description(GError* error) {
  if (error == nullptr) {
    return "Platform secure storage failure: unknown error";
  }
  g_dbus_error_strip_remote_error(error);
  const std::string message = error->message != nullptr ? error->message : "";
  if (is_unreachable(*error)) {
    return "Couldn't access platform secure storage: " + message;
  }
  return "Platform secure storage failure: " + message;
}

// Opening the entry: the names that identify the item must be usable by the layer.
Status<> open_entry(const std::string& entry_name) {
  if (auto checked = check_attribute("username", entry_name); !checked) {
    return fail(store_failure("could not be used: ") + checked.error());
  }
  return done;
}

}  // namespace

Result<std::optional<std::string>> CredentialSecretStore::get_secret() {
  if (auto opened = open_entry(entry_name_); !opened) {
    return fail(std::move(opened).error());
  }
  const std::string service_text(service);
  ErrorSlot slot;
  SecretValue* value =
      secret_password_lookup_binary_sync(link_secret_schema(), nullptr, &slot.error, "service",
                                         service_text.c_str(), "username", entry_name_.c_str(), nullptr);
  if (slot.error != nullptr) {
    if (value != nullptr) {
      secret_value_unref(value);
    }
    return fail(store_failure("could not be read: ") + layer_description(slot.error));
  }
  if (value == nullptr) {
    return std::optional<std::string>();
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> text =
      bytes != nullptr ? decode_utf16le(std::string_view(bytes, length)) : std::optional<std::string>("");
  // This value is ours alone (just looked up): clear libsecret's copy before releasing it.
  if (bytes != nullptr && length > 0) {
    wipe_bytes(const_cast<gchar*>(bytes), length);
  }
  secret_value_unref(value);
  if (!text) {
    return fail(store_failure("item could not be read."));
  }
  return text;
}

Status<> CredentialSecretStore::set_secret(std::string_view secret) {
  if (auto opened = open_entry(entry_name_); !opened) {
    return fail(std::move(opened).error());
  }
  std::optional<std::string> encoded = encode_utf16le(secret);
  if (!encoded) {
    return fail(store_failure("could not be written: ") +
                "Attribute secret is invalid: not valid UTF-8 text");
  }
  const WipeOnExit wipe_encoded(*encoded);
  // secret_value_new copies into libsecret's secure memory, which it wipes when freeing.
  SecretValue* value = secret_value_new(encoded->data(), static_cast<gssize>(encoded->size()), octet_stream);
  const std::string label = target_name();
  const std::string service_text(service);
  ErrorSlot slot;
  const gboolean stored = secret_password_store_binary_sync(
      link_secret_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &slot.error, "service",
      service_text.c_str(), "username", entry_name_.c_str(), nullptr);
  secret_value_unref(value);
  if (stored == FALSE || slot.error != nullptr) {
    return fail(store_failure("could not be written: ") + layer_description(slot.error));
  }
  return done;
}

Status<> CredentialSecretStore::delete_secret() {
  if (auto opened = open_entry(entry_name_); !opened) {
    return fail(std::move(opened).error());
  }
  const std::string service_text(service);
  ErrorSlot slot;
  // FALSE without an error means there was no such item: also done.
  secret_password_clear_sync(link_secret_schema(), nullptr, &slot.error, "service", service_text.c_str(),
                             "username", entry_name_.c_str(), nullptr);
  if (slot.error != nullptr) {
    return fail(store_failure("could not be changed: ") + layer_description(slot.error));
  }
  return done;
}

}  // namespace orvanta::secrets
