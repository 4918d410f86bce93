// The Credential Manager's credential as the store writes it, read and written straight through
// the Credential Manager's own calls.
#include <windows.h>

#include <wincred.h>

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/wide_text_windows.hpp"
#include "credential_store_fixture.hpp"
#include "secrets/credential_secret_store.hpp"

namespace orvanta::secrets {
namespace {

struct StoredCredential {
  DWORD type = 0;
  DWORD flags = 0;
  DWORD persist = 0;
  DWORD attribute_count = 0;
  std::string target_name;
  std::string user_name;
  std::optional<std::string> target_alias;
  std::string bytes;
};

// The generic credential of `target_name`, read with CredReadW; nullopt when there is none.
std::optional<StoredCredential> stored_credential(const std::string& target_name) {
  PCREDENTIALW credential = nullptr;
  if (CredReadW(wide_from_utf8(target_name).c_str(), CRED_TYPE_GENERIC, 0, &credential) == 0) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    return std::nullopt;
  }
  StoredCredential stored;
  stored.type = credential->Type;
  stored.flags = credential->Flags;
  stored.persist = credential->Persist;
  stored.attribute_count = credential->AttributeCount;
  stored.target_name = utf8_from_wide(credential->TargetName != nullptr ? credential->TargetName : L"");
  stored.user_name = utf8_from_wide(credential->UserName != nullptr ? credential->UserName : L"");
  if (credential->TargetAlias != nullptr && *credential->TargetAlias != L'\0') {
    stored.target_alias = utf8_from_wide(credential->TargetAlias);
  }
  stored.bytes.assign(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
  CredFree(credential);
  return stored;
}

// Writes a generic credential of the stored form with `bytes` as its secret, as another program might.
void write_credential(const std::string& entry_name, std::string_view bytes) {
  std::wstring target = wide_from_utf8(entry_name + ".com.orvanta.agent.win");
  std::wstring user = wide_from_utf8(entry_name);
  std::string blob(bytes);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  ASSERT_NE(CredWriteW(&credential, 0), 0) << GetLastError();
}

TEST_F(CredentialSecretStoreTest, StoredCredentialIsGenericUtf16LittleEndianUnderTheTargetName) {
  const std::string name = entry_name("form");
  CredentialSecretStore store(name);
  ASSERT_TRUE(succeeded(store.set_secret("first secret")));
  ASSERT_TRUE(succeeded(store.set_secret("A\xC3\xA9\xF0\x9D\x84\x9E")));  // A, e acute, U+1D11E

  const auto stored = stored_credential(name + ".com.orvanta.agent.win");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(stored->target_name, name + ".com.orvanta.agent.win");
  EXPECT_EQ(store.target_name(), name + ".com.orvanta.agent.win");
  EXPECT_EQ(stored->user_name, name);
  EXPECT_EQ(stored->persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(stored->flags, 0U);
  EXPECT_EQ(stored->attribute_count, 0U);
  EXPECT_EQ(stored->target_alias, std::nullopt);
  EXPECT_EQ(stored->bytes, std::string("A\0\xE9\0\x34\xD8\x1E\xDD", 8));

  ASSERT_TRUE(succeeded(store.delete_secret()));
  EXPECT_EQ(stored_credential(name + ".com.orvanta.agent.win"), std::nullopt);
}

TEST_F(CredentialSecretStoreTest, CredentialsThatAreNotUtf16ReadAsUnreadable) {
  expect_non_utf16_unreadable(write_credential);
}

TEST_F(CredentialSecretStoreTest, WhatIsLongerThanTheCredentialManagerTakesIsRefused) {
  CredentialSecretStore store(entry_name("long"));
  ASSERT_TRUE(succeeded(store.set_secret(std::string(1280, 's'))));
  const auto written = store.set_secret(std::string(1281, 's'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(
      written.error(),
      "The Credential Manager could not be written: Attribute 'secret' is longer than platform limit of "
      "1280 chars");
  const auto kept = store.get_secret();
  ASSERT_TRUE(succeeded(kept));
  EXPECT_EQ(*kept, std::optional<std::string>(std::string(1280, 's')));

  const auto read = CredentialSecretStore("link-secret " + std::string(600, 'n')).get_secret();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(),
            "The Credential Manager could not be used: Attribute 'username' is longer than platform limit of "
            "513 chars");
}

}  // namespace
}  // namespace orvanta::secrets
