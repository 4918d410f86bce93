// The link secret as a generic credential of the Credential Manager. The credential's form:
// target name the store's target name, user name the entry name, persistence enterprise (kept for
// every later sign-in; it roams with a roaming profile), no flags, alias or attributes, the
// secret as UTF-16 little-endian bytes. Every buffer that held the secret is overwritten with
// zeros before it is released. Nothing here logs.
#include <windows.h>

#include <wincred.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/error_text_windows.hpp"
#include "base/version.hpp"
#include "base/wide_text_windows.hpp"
#include "secrets/credential_parts.hpp"
#include "secrets/credential_secret_store.hpp"
#include "secrets/utf16le.hpp"

namespace orvanta::secrets {

namespace {

// The Credential Manager's limits, in UTF-16 code units. A secret may have 5 x 512 bytes
// (wincred.h of mingw-w64 still gives the older 512).
constexpr std::size_t kTargetNameLimit = CRED_MAX_GENERIC_TARGET_NAME_LENGTH;
constexpr std::size_t kUserNameLimit = CRED_MAX_USERNAME_LENGTH;
constexpr std::size_t kSecretLimit = 5 * 512 / 2;

// Informational only: nothing reads it.
const std::wstring& credential_comment() {
  static const std::wstring comment =
      wide_from_utf8("Orvanta Agent credential store " + std::string(kVersion));
  return comment;
}

// The layer's description of a failed Credential Manager call.
std::string layer_description(DWORD error) {
  const std::string text = windows_error_text(error);
  if (error == ERROR_NO_SUCH_LOGON_SESSION) return "Couldn't access platform secure storage: " + text;
  return "Platform secure storage failure: " + text;
}

Status<> check_length(std::string_view attribute, std::size_t units, std::size_t limit) {
  if (units <= limit) return done;
  return fail("Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
              std::to_string(limit) + " chars");
}

// The names that identify the credential, as the Credential Manager takes them.
struct Entry {
  std::wstring target_name;
  std::wstring user_name;
};

// Opening the entry: the names must be usable by the Credential Manager.
Result<Entry> open_entry(const std::string& entry_name, const std::string& target_name) {
  const auto refused = [](const std::string& why) {
    return fail(store_failure("could not be used: ") + why);
  };
  if (auto checked = check_attribute("username", entry_name); !checked) return refused(checked.error());
  Entry entry{wide_from_utf8(target_name), wide_from_utf8(entry_name)};
  if (auto checked = check_length("target", entry.target_name.size(), kTargetNameLimit); !checked) {
    return refused(checked.error());
  }
  if (auto checked = check_length("username", entry.user_name.size(), kUserNameLimit); !checked) {
    return refused(checked.error());
  }
  return entry;
}

}  // namespace

Result<std::optional<std::string>> CredentialSecretStore::get_secret() {
  auto entry = open_entry(entry_name_, target_name());
  if (!entry) return fail(std::move(entry).error());
  PCREDENTIALW credential = nullptr;
  if (CredReadW(entry->target_name.c_str(), CRED_TYPE_GENERIC, 0, &credential) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
    return fail(store_failure("could not be read: ") + layer_description(error));
  }
  std::string bytes;
  if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0) {
    bytes.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    // The system's copy is ours alone (just read): clear it before releasing it.
    wipe_bytes(credential->CredentialBlob, credential->CredentialBlobSize);
  }
  CredFree(credential);
  const WipeOnExit wipe_bytes_read(bytes);
  std::optional<std::string> text = decode_utf16le(bytes);
  if (!text) return fail(store_failure("item could not be read."));
  return text;
}

Status<> CredentialSecretStore::set_secret(std::string_view secret) {
  auto entry = open_entry(entry_name_, target_name());
  if (!entry) return fail(std::move(entry).error());
  std::optional<std::string> encoded = encode_utf16le(secret);
  if (!encoded) {
    return fail(store_failure("could not be written: ") +
                "Attribute secret is invalid: not valid UTF-8 text");
  }
  const WipeOnExit wipe_encoded(*encoded);
  if (auto checked = check_length("secret", encoded->size() / 2, kSecretLimit); !checked) {
    return fail(store_failure("could not be written: ") + checked.error());
  }
  CREDENTIALW credential{};
  credential.Flags = 0;
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = entry->target_name.data();
  credential.Comment = const_cast<wchar_t*>(credential_comment().c_str());
  credential.CredentialBlobSize = static_cast<DWORD>(encoded->size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(encoded->data());
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  credential.AttributeCount = 0;
  credential.Attributes = nullptr;
  credential.TargetAlias = nullptr;
  credential.UserName = entry->user_name.data();
  // A credential of that target name and type is replaced.
  if (CredWriteW(&credential, 0) == 0) {
    return fail(store_failure("could not be written: ") + layer_description(GetLastError()));
  }
  return done;
}

Status<> CredentialSecretStore::delete_secret() {
  auto entry = open_entry(entry_name_, target_name());
  if (!entry) return fail(std::move(entry).error());
  if (CredDeleteW(entry->target_name.c_str(), CRED_TYPE_GENERIC, 0) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_FOUND) return done;
    return fail(store_failure("could not be changed: ") + layer_description(error));
  }
  return done;
}

}  // namespace orvanta::secrets
