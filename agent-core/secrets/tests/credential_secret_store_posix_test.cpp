// The Secret Service backend's stored items, read and written straight from the keyring daemon
// on the session bus (scripts/test runs every test inside dbus-run-session with
// scripts/with-keyring).
#include "secrets/credential_secret_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "credential_store_fixture.hpp"

namespace orvanta::secrets {
namespace {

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

TEST_F(CredentialSecretStoreTest, StoredItemIsUtf16LittleEndianLabelledWithTheTargetName) {
  const std::string name = entry_name("form");
  CredentialSecretStore store(name);
  ASSERT_TRUE(succeeded(store.set_secret("first secret")));
  ASSERT_TRUE(succeeded(store.set_secret("A\xC3\xA9\xF0\x9D\x84\x9E")));  // A, e acute, U+1D11E

  const auto items = stored_items(name);
  ASSERT_EQ(items.size(), 1U) << "writing again replaces the item";
  EXPECT_EQ(items[0].label, name + ".com.orvanta.agent.win");
  EXPECT_EQ(store.target_name(), name + ".com.orvanta.agent.win");
  EXPECT_EQ(items[0].bytes, std::string("A\0\xE9\0\x34\xD8\x1E\xDD", 8));
  ASSERT_TRUE(succeeded(store.delete_secret()));
  EXPECT_TRUE(stored_items(name).empty());
}

TEST_F(CredentialSecretStoreTest, ItemsThatAreNotUtf16ReadAsUnreadable) {
  expect_non_utf16_unreadable(write_item);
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
