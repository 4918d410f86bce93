// The Secret Service backend against a real keyring daemon on the session bus (scripts/test
// runs every test inside dbus-run-session with scripts/with-keyring).
#include "secrets/credential_secret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::secrets {
namespace {

const char* const unreadable_item = "The keyring item could not be read.";

// Success, or a failure that shows the store's sentence.
template <typename T>
::testing::AssertionResult succeeded(const Result<T>& result) {
  if (result.ok()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << result.error();
}

// The stored item's form, written out independently of the store.
const SecretSchema* item_schema() {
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

struct StoredItem {
  std::string label;
  std::string bytes;
};

// Every item of the service with user name `entry_name`, read straight from the keyring.
std::vector<StoredItem> stored_items(const std::string& entry_name) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("com.orvanta.agent.win"));
  g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>(entry_name.c_str()));
  GError* error = nullptr;
  const auto flags =
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  GList* found = secret_service_search_sync(nullptr, item_schema(), attributes, flags, nullptr, &error);
  g_hash_table_unref(attributes);
  EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
  if (error != nullptr) {
    g_error_free(error);
  }
  std::vector<StoredItem> items;
  for (GList* node = found; node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    StoredItem stored;
    gchar* label = secret_item_get_label(item);
    stored.label = label != nullptr ? label : "";
    g_free(label);
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      stored.bytes.assign(bytes, length);
      secret_value_unref(value);
    }
    items.push_back(stored);
  }
  g_list_free_full(found, g_object_unref);
  return items;
}

// Writes an item of the stored form with `bytes` as its secret, as another program might.
void write_item(const std::string& entry_name, std::string_view bytes) {
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  const std::string label = entry_name + ".com.orvanta.agent.win";
  secret_password_store_binary_sync(item_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                    &error, "service", "com.orvanta.agent.win", "username",
                                    entry_name.c_str(), nullptr);
  secret_value_unref(value);
  ASSERT_EQ(error, nullptr) << error->message;
}

class CredentialSecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* ci = std::getenv("CI");
    if ((bus == nullptr || *bus == '\0') && (ci == nullptr || std::string_view(ci) != "true")) {
      GTEST_SKIP() << "no D-Bus session bus: run inside `dbus-run-session -- bash scripts/with-keyring`";
    }
  }

  void TearDown() override {
    for (const auto& name : names_) {
      EXPECT_TRUE(succeeded(CredentialSecretStore(name).delete_secret())) << name;
    }
  }

  // An entry name of this test process alone, with no item left from an earlier run.
  std::string entry_name(std::string_view tag) {
    std::string name = "link-secret test-" + std::to_string(getpid()) + "-" + std::string(tag);
    names_.push_back(name);
    EXPECT_TRUE(succeeded(CredentialSecretStore(name).delete_secret()));
    return name;
  }

 private:
  std::vector<std::string> names_;
};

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
  EXPECT_EQ(stored_items(name).size(), 1U) << "writing again replaces the item";

  ASSERT_TRUE(succeeded(writer.delete_secret()));
  const auto after = writer.get_secret();
  ASSERT_TRUE(succeeded(after));
  EXPECT_EQ(*after, std::nullopt);
  EXPECT_TRUE(stored_items(name).empty());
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

TEST_F(CredentialSecretStoreTest, StoredItemIsUtf16LittleEndianLabelledWithTheTargetName) {
  const std::string name = entry_name("form");
  CredentialSecretStore store(name);
  ASSERT_TRUE(succeeded(store.set_secret("A\xC3\xA9\xF0\x9D\x84\x9E")));  // A, e acute, U+1D11E

  const auto items = stored_items(name);
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0].label, name + ".com.orvanta.agent.win");
  EXPECT_EQ(store.target_name(), name + ".com.orvanta.agent.win");
  EXPECT_EQ(items[0].bytes, std::string("A\0\xE9\0\x34\xD8\x1E\xDD", 8));
}

TEST_F(CredentialSecretStoreTest, ItemsThatAreNotUtf16ReadAsUnreadable) {
  const std::string_view stored_bytes[] = {
      std::string_view("abc", 3),          // odd number of bytes
      std::string_view("A\0\x00\xD8", 4),  // high surrogate at the end
      std::string_view("\x00\xDC"
                       "A\0",
                       4),  // low surrogate alone
      std::string_view("\x00\xD8"
                       "A\0",
                       4),  // high surrogate before a plain unit
  };
  const std::string name = entry_name("unreadable");
  for (const auto bytes : stored_bytes) {
    write_item(name, bytes);
    const auto read = CredentialSecretStore(name).get_secret();
    ASSERT_FALSE(read.ok()) << "stored " << bytes.size() << " bytes";
    EXPECT_EQ(read.error(), unreadable_item);
  }
}

TEST_F(CredentialSecretStoreTest, RefusesSecretThatIsNotUtf8AndKeepsTheOldOne) {
  CredentialSecretStore store(entry_name("not-utf8"));
  ASSERT_TRUE(succeeded(store.set_secret("old")));
  const auto written = store.set_secret("bad \xFF byte");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            "The keyring could not be written: Attribute secret is invalid: not valid UTF-8 text");
  const auto kept = store.get_secret();
  ASSERT_TRUE(succeeded(kept));
  EXPECT_EQ(*kept, std::optional<std::string>("old"));
}

TEST(CredentialSecretStoreNames, EntryNameThatCannotBeAnAttributeIsRefused) {
  const auto read = CredentialSecretStore("").get_secret();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "The keyring could not be used: Attribute username is invalid: cannot be empty");
  const auto written = CredentialSecretStore("link-secret \xC0").set_secret("x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            "The keyring could not be used: Attribute username is invalid: not valid UTF-8 text");
}

// In a fresh process (libsecret keeps its bus connection for the life of the process), with a
// session bus address that nothing listens on.
TEST(CredentialSecretStoreUnreachable, NoSessionBusIsReportedAsNoAccess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvanta-test-bus", 1);
        const auto read = CredentialSecretStore("link-secret").get_secret();
        std::fprintf(stderr, "%s\n", read.ok() ? "read succeeded" : read.error().c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "The keyring could not be read: Couldn't access platform secure storage: .+");
}

}  // namespace
}  // namespace orvanta::secrets
