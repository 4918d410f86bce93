#include "dev/dev_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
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

// The rule of the system this build runs on: the POSIX join on Linux, the Windows rule on Windows.
TEST(DevPaths, HostRuleJoinsAsThisSystemDoes) {
  struct HostCase {
    std::string home;
    std::string text;
    std::string expected;
  };
#ifdef _WIN32
  const std::vector<HostCase> cases = {
      {"C:\\Users\\a", "src/x", "C:\\Users\\a\\src/x"},
      {"C:\\Users\\a", " D:\\etc\\hosts ", "D:\\etc\\hosts"},
      {"C:\\Users\\a", "/etc/hosts", "C:/etc/hosts"},
  };
#else
  const std::vector<HostCase> cases = {
      {"/home/a", "src/x", "/home/a/src/x"},
      {"/home/a", " /etc/hosts ", "/etc/hosts"},
  };
#endif
  for (const HostCase& c : cases) EXPECT_EQ(*resolve_dev_path(c.home, c.text), c.expected) << c.text;
}

TEST(DevPaths, FolderMustBeAnExistingFolder) {
#ifdef _WIN32
  const std::string missing = "C:\\no\\such";
#else
  const std::string missing = "/no/such";
#endif
  const testing::TempDir home;
  std::filesystem::create_directory(platform::path_from_utf8(home.at("work")));
  home.write("file.txt", "x");
  EXPECT_EQ(*resolve_dev_folder(home.str(), "  "), home.str());
  EXPECT_EQ(*resolve_dev_folder(home.str(), "work"), home.at("work"));
  EXPECT_EQ(resolve_dev_folder(home.str(), "file.txt").error(),
            "There is no folder " + home.at("file.txt") + ".");
  EXPECT_EQ(resolve_dev_folder(home.str(), missing).error(), "There is no folder " + missing + ".");
}

}  // namespace
}  // namespace orvanta::dev
