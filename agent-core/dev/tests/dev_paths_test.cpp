#include "dev/dev_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dev/tests/special_entries.hpp"
#include "platform/windows_paths.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

struct PathCase {
  std::string text;
  std::string expected;  // empty: refused with "Give the 'path'."
};

TEST(DevPaths, WindowsRuleKeepsFullPathsAndTakesTheRestFromHome) {
  const std::vector<PathCase> cases = {
      {"src/main.rs", "C:\\Users\\a\\src/main.rs"},
      {"  notes.txt\t", "C:\\Users\\a\\notes.txt"},
      {"\\temp\\a.txt", "C:\\temp\\a.txt"},
      {"D:notes.txt", "D:notes.txt"},
      {"E:\\data\\x.csv", "E:\\data\\x.csv"},
      {"\\\\server\\share\\f", "\\\\server\\share\\f"},
      {"\\\\?\\C:\\long", "\\\\?\\C:\\long"},
      {"", ""},
      {" \u00a0\u3000", ""},
  };
  for (const auto& [text, expected] : cases) {
    const Result<std::string> path = resolve_dev_path("C:\\Users\\a", text, platform::windows_path::flavor());
    if (expected.empty()) {
      ASSERT_FALSE(path) << text;
      EXPECT_EQ(path.error(), "Give the 'path'.");
    } else {
      ASSERT_TRUE(path) << text;
      EXPECT_EQ(*path, expected) << text;
    }
  }
}

TEST(DevPaths, HostRuleAndFolders) {
#ifdef _WIN32
  EXPECT_EQ(*resolve_dev_path("C:\\Users\\a", "src/x"), "C:\\Users\\a\\src/x");
  EXPECT_EQ(*resolve_dev_path("C:\\Users\\a", " D:\\etc\\hosts "), "D:\\etc\\hosts");
  const std::string missing = "C:\\no\\such";
#else
  EXPECT_EQ(*resolve_dev_path("/home/a", "src/x"), "/home/a/src/x");
  EXPECT_EQ(*resolve_dev_path("/home/a", " /etc/hosts "), "/etc/hosts");
  const std::string missing = "/no/such";
#endif

  const testing::TempDir home;
  std::filesystem::create_directory(home.path() / "work");
  home.write("file.txt", "x");
  EXPECT_EQ(*resolve_dev_folder(home.str(), "  "), home.str());
  EXPECT_EQ(*resolve_dev_folder(home.str(), "work"), home.at("work"));
  if (testing::kLinksAreMade) {
    testing::make_link_where_links_are_made(home.at("work"), home.at("link"));
    EXPECT_EQ(*resolve_dev_folder(home.str(), "link"), home.at("link"));
  }
  EXPECT_EQ(resolve_dev_folder(home.str(), "file.txt").error(),
            "There is no folder " + home.at("file.txt") + ".");
  EXPECT_EQ(resolve_dev_folder(home.str(), missing).error(), "There is no folder " + missing + ".");
}

}  // namespace
}  // namespace orvanta::dev
