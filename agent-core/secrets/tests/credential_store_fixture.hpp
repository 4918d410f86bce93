// Tests of the link secret's store against the system's real secret storage: on Linux a keyring
// daemon on the session bus (scripts/test runs every test inside dbus-run-session with
// scripts/with-keyring), on Windows the Credential Manager. Each test's entry names are its own
// and are removed when it ends.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "base/host_texts.hpp"
#include "secrets/credential_secret_store.hpp"

namespace orvanta::secrets {

// Success, or a failure that shows the store's sentence.
template <typename T>
::testing::AssertionResult succeeded(const Result<T>& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error();
}

class CredentialSecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* ci = std::getenv("CI");
    if ((bus == nullptr || *bus == '\0') && (ci == nullptr || std::string_view(ci) != "true")) {
      GTEST_SKIP() << "no D-Bus session bus: run inside `dbus-run-session -- bash scripts/with-keyring`";
    }
#endif
  }

  void TearDown() override {
    for (const auto& name : names_) {
      EXPECT_TRUE(succeeded(CredentialSecretStore(name).delete_secret())) << name;
    }
  }

  // Each stored secret that is not UTF-16 little-endian text, put into the store by `write`
  // (entry name, bytes) as another program might, reads as the store's unreadable item.
  template <typename Write>
  void expect_non_utf16_unreadable(Write write) {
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
      write(name, bytes);
      const auto read = CredentialSecretStore(name).get_secret();
      ASSERT_FALSE(read.ok()) << "stored " << bytes.size() << " bytes";
      EXPECT_EQ(read.error(), std::string(kHostTexts.secret_store) + " item could not be read.");
    }
  }

  // An entry name of this test run alone, with no item left from an earlier run.
  std::string entry_name(std::string_view tag) {
    static const std::string run = random_hex_id().substr(0, 12);
    std::string name = "link-secret test-" + run + "-" + std::string(tag);
    names_.push_back(name);
    EXPECT_TRUE(succeeded(CredentialSecretStore(name).delete_secret()));
    return name;
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace orvanta::secrets
