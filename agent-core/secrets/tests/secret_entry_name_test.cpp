#include "secrets/secret_entry_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/windows_paths.hpp"

namespace orvanta::secrets {
namespace {

struct EntryNameCase {
  const char* what;
  const char* state_dir;
  const char* expected;
};

constexpr const char* windows_default = R"(C:\Users\ana\AppData\Local\Orvanta Agent)";

const EntryNameCase windows_cases[] = {
    {"the default folder itself", R"(C:\Users\ana\AppData\Local\Orvanta Agent)", "link-secret"},
    {"a trailing separator", R"(C:\Users\ana\AppData\Local\Orvanta Agent\)", "link-secret"},
    {"'/' separators", "C:/Users/ana/AppData/Local/Orvanta Agent", "link-secret"},
    {"'/' separators and a trailing one", "C:/Users/ana/AppData/Local/Orvanta Agent/", "link-secret"},
    {"other letter case", R"(C:\Users\ana\AppData\Local\orvanta agent)", "link-secret 39228d612cf4ad1b"},
    {"another folder", R"(D:\agents\second)", "link-secret d9278cecfd7aeea1"},
};

TEST(WindowsSecretEntryName, FollowsTheWindowsPathRules) {
  for (const auto& c : windows_cases) {
    EXPECT_EQ(secret_entry_name(platform::windows_path::flavor(), c.state_dir, windows_default), c.expected)
        << c.what;
  }
}

constexpr const char* host_default = "/home/ana/.local/share/Orvanta Agent";

const EntryNameCase host_cases[] = {
    {"the default folder itself", "/home/ana/.local/share/Orvanta Agent", "link-secret"},
    {"a trailing separator", "/home/ana/.local/share/Orvanta Agent/", "link-secret"},
    {"other letter case", "/home/ana/.local/share/orvanta agent", "link-secret 502ad325386a7031"},
    {"another folder", "/srv/agents/second", "link-secret c858ea5e4cd43bae"},
    // The digest is of the text as given, so spellings of one other folder differ.
    {"another folder, trailing separator", "/srv/agents/second/", "link-secret 362e290d50c386ce"},
};

TEST(HostSecretEntryName, FollowsTheHostPathRules) {
  for (const auto& c : host_cases) {
    EXPECT_EQ(secret_entry_name(c.state_dir, host_default), c.expected) << c.what;
  }
}

TEST(SecretEntryName, SuffixedNameHasTwentyEightCharacters) {
  const std::string name = secret_entry_name("/srv/agents/second", host_default);
  EXPECT_EQ(name.size(), 28U);
  EXPECT_EQ(name.substr(0, 12), "link-secret ");
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 12), std::string::npos);
}

}  // namespace
}  // namespace orvanta::secrets
