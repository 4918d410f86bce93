#include "secrets/memory_secret_store.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::secrets {
namespace {

TEST(MemorySecretStore, SetGetDeleteRoundTrip) {
  const auto store = std::make_shared<MemorySecretStore>();
  const std::shared_ptr<SecretStore> as_interface = store;

  ASSERT_TRUE(as_interface->get_secret().ok());
  EXPECT_EQ(*as_interface->get_secret(), std::nullopt);

  ASSERT_TRUE(as_interface->set_secret("first").ok());
  ASSERT_TRUE(as_interface->set_secret("second").ok());
  EXPECT_EQ(*as_interface->get_secret(), std::optional<std::string>("second"));

  ASSERT_TRUE(as_interface->delete_secret().ok());
  EXPECT_EQ(*as_interface->get_secret(), std::nullopt);
  EXPECT_TRUE(as_interface->delete_secret().ok()) << "deleting when there is none succeeds";
}

TEST(MemorySecretStore, FailsTheNextCallsAndChangesNothing) {
  MemorySecretStore store("kept");
  store.fail_next("The Credential Manager could not be written: boom", 2);

  const auto written = store.set_secret("new");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "The Credential Manager could not be written: boom");
  const auto deleted = store.delete_secret();
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(store.secret(), std::optional<std::string>("kept"));

  const auto read = store.get_secret();
  ASSERT_TRUE(read.ok()) << "only the next two calls fail";
  EXPECT_EQ(*read, std::optional<std::string>("kept"));

  const auto calls = store.calls();
  EXPECT_EQ(calls.get, 1U);
  EXPECT_EQ(calls.set, 1U);
  EXPECT_EQ(calls.del, 1U);
}

TEST(MemorySecretStore, ConcurrentCallsAreSafe) {
  MemorySecretStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(store.set_secret("secret-" + std::to_string(t)).ok());
        const auto read = store.get_secret();
        EXPECT_TRUE(read.ok() && read->has_value());
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(store.calls().set, 800U);
}

}  // namespace
}  // namespace orvanta::secrets
