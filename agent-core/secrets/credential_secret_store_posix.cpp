// The link secret as an item of the Secret Service, through libsecret. The item lives in the
// default collection; its attributes identify it, its secret is the text as UTF-16
// little-endian bytes (content type application/octet-stream). Every buffer of ours that held
// the secret is overwritten with zeros before it is released. Nothing here logs.
#include "secrets/credential_secret_store.hpp"

#include <libsecret/secret.h>
#include <string.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/host_texts.hpp"
#include "base/text.hpp"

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

// Overwrites a string's bytes with zeros when the scope ends.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& bytes) : bytes_(bytes) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { explicit_bzero(bytes_.data(), bytes_.size()); }

 private:
  std::string& bytes_;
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

// Checks that a text can be an attribute or label of an item (D-Bus strings are UTF-8).
Status<> check_attribute(const char* attribute, std::string_view value) {
  if (value.empty()) {
    return fail(std::string("Attribute ") + attribute + " is invalid: cannot be empty");
  }
  if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr) == FALSE) {
    return fail(std::string("Attribute ") + attribute + " is invalid: not valid UTF-8 text");
  }
  return done;
}

// --- UTF-16 little-endian ---------------------------------------------------------------------

// Calls `emit` with each scalar value of `utf8`; false, before any call, when it is not UTF-8.
template <typename Emit>
bool for_each_utf8_scalar(std::string_view utf8, Emit emit) {
  if (!text::is_valid_utf8(utf8)) {
    return false;
  }
  std::size_t i = 0;
  while (i < utf8.size()) {
    emit(text::next_char(utf8, i));
  }
  return true;
}

// Calls `emit` with each scalar value of the UTF-16 little-endian `bytes`; false for an odd
// number of bytes or an unpaired surrogate.
template <typename Emit>
bool for_each_utf16le_scalar(std::string_view bytes, Emit emit) {
  if (bytes.size() % 2 != 0) {
    return false;
  }
  const auto unit_at = [&bytes](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8U));
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char32_t unit = unit_at(i);
    i += 2;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      emit(unit);
      continue;
    }
    if (i == bytes.size()) {
      return false;
    }
    const char32_t low = unit_at(i);
    if (low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    i += 2;
    emit(0x10000 + ((unit - 0xD800) << 10U) + (low - 0xDC00));
  }
  return true;
}

// The UTF-16 little-endian form of UTF-8 text, made in one allocation of the exact size so
// that no copy is left behind by growth; nullopt when the text is not valid UTF-8.
std::optional<std::string> encode_utf16le(std::string_view utf8) {
  std::size_t size = 0;
  if (!for_each_utf8_scalar(utf8, [&size](char32_t c) { size += c < 0x10000 ? 2 : 4; })) {
    return std::nullopt;
  }
  std::optional<std::string> out(std::in_place, size, '\0');
  std::size_t at = 0;
  const auto put_unit = [&out, &at](char32_t unit) {
    (*out)[at++] = static_cast<char>(unit & 0xFFU);
    (*out)[at++] = static_cast<char>((unit >> 8U) & 0xFFU);
  };
  for_each_utf8_scalar(utf8, [&put_unit](char32_t c) {
    if (c < 0x10000) {
      put_unit(c);
    } else {
      put_unit(0xD800 + ((c - 0x10000) >> 10U));
      put_unit(0xDC00 + ((c - 0x10000) & 0x3FFU));
    }
  });
  return out;
}

// UTF-8 text from UTF-16 little-endian bytes, in one allocation of the exact size; nullopt for
// an odd number of bytes or an invalid sequence.
std::optional<std::string> decode_utf16le(std::string_view bytes) {
  std::size_t size = 0;
  const auto utf8_length = [](char32_t c) -> std::size_t {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  };
  if (!for_each_utf16le_scalar(bytes, [&](char32_t c) { size += utf8_length(c); })) {
    return std::nullopt;
  }
  std::optional<std::string> out(std::in_place, size, '\0');
  std::size_t at = 0;
  for_each_utf16le_scalar(bytes, [&](char32_t c) {
    const std::size_t length = utf8_length(c);
    static constexpr unsigned char lead_bits[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    for (std::size_t k = length - 1; k > 0; --k) {
      (*out)[at + k] = static_cast<char>(0x80U | (c & 0x3FU));
      c >>= 6U;
    }
    (*out)[at] = static_cast<char>(lead_bits[length] | c);
    at += length;
  });
  return out;
}

// --------------------------------------------------------------------------------------------

// The sentences of the store's failures begin with the store's name ("The keyring").
std::string store_failure(std::string_view what) {
  return std::string(kHostTexts.secret_store) + " " + std::string(what);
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
    explicit_bzero(const_cast<gchar*>(bytes), length);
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
