// The link secret's store through its interface, against the system's real secret storage.
#include "secrets/credential_secret_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/host_texts.hpp"
#include "credential_store_fixture.hpp"

namespace orvanta::secrets {
namespace {

std::string store_name() { return std::string(kHostTexts.secret_store); }

TEST_F(CredentialSecretStoreTest, SetGetReplaceDeleteRoundTrip) {
  const std::string name = entry_name("round-trip");
  CredentialSecretStore writer(name);

  const auto none = writer.get_secret();
  ASSERT_TRUE(succeeded(none));
  EXPECT_EQ(*none, std::nullopt);

  ASSERT_TRUE(succeeded(writer.set_secret("first secret")));
  ASSERT_TRUE(succeeded(writer.set_secret("second secret")));
  const auto read = CredentialSecretStore(name).get_secret();
  ASSERT_TRUE(succeeded(read));
  EXPECT_EQ(*read, std::optional<std::string>("second secret"));

  ASSERT_TRUE(succeeded(writer.delete_secret()));
  const auto after = writer.get_secret();
  ASSERT_TRUE(succeeded(after));
  EXPECT_EQ(*after, std::nullopt);
}

TEST_F(CredentialSecretStoreTest, DeletingWhenThereIsNoneSucceeds) {
  CredentialSecretStore store(entry_name("never-stored"));
  EXPECT_TRUE(succeeded(store.delete_secret()));
}

TEST_F(CredentialSecretStoreTest, TwoEntryNamesKeepTwoSecrets) {
  CredentialSecretStore first(entry_name("first"));
  CredentialSecretStore second(entry_name("second"));
  ASSERT_TRUE(succeeded(first.set_secret("secret one")));
  ASSERT_TRUE(succeeded(second.set_secret("secret two")));

  ASSERT_TRUE(succeeded(first.delete_secret()));
  const auto removed = first.get_secret();
  ASSERT_TRUE(succeeded(removed));
  EXPECT_EQ(*removed, std::nullopt);
  const auto kept = second.get_secret();
  ASSERT_TRUE(succeeded(kept));
  EXPECT_EQ(*kept, std::optional<std::string>("secret two"));
}

TEST_F(CredentialSecretStoreTest, TextComesBackAsItWasStored) {
  const char* const secrets[] = {
      "",
      "  padded with blanks\n",
      "Grüße, ünïcödé ✓ 日本語",
      "beyond the basic plane: \xF0\x9D\x84\x9E \xF0\x9F\x94\x91",
  };
  CredentialSecretStore store(entry_name("texts"));
  for (const char* secret : secrets) {
    ASSERT_TRUE(succeeded(store.set_secret(secret))) << secret;
    const auto read = store.get_secret();
    ASSERT_TRUE(succeeded(read));
    EXPECT_EQ(*read, std::optional<std::string>(secret));
  }
}

TEST_F(CredentialSecretStoreTest, RefusesSecretThatIsNotUtf8AndKeepsTheOldOne) {
  CredentialSecretStore store(entry_name("not-utf8"));
  ASSERT_TRUE(succeeded(store.set_secret("old")));
  const auto written = store.set_secret("bad \xFF byte");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            store_name() + " could not be written: Attribute secret is invalid: not valid UTF-8 text");
  const auto kept = store.get_secret();
  ASSERT_TRUE(succeeded(kept));
  EXPECT_EQ(*kept, std::optional<std::string>("old"));
}

TEST(CredentialSecretStoreNames, EntryNameThatCannotBeAnAttributeIsRefused) {
  const auto read = CredentialSecretStore("").get_secret();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(),
            store_name() + " could not be used: Attribute username is invalid: cannot be empty");
  const auto written = CredentialSecretStore("link-secret \xC0").set_secret("x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            store_name() + " could not be used: Attribute username is invalid: not valid UTF-8 text");
  const auto deleted = CredentialSecretStore(std::string("link-secret \0 hidden", 20)).delete_secret();
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error(),
            store_name() + " could not be used: Attribute username is invalid: not valid UTF-8 text");
}

}  // namespace
}  // namespace orvanta::secrets
