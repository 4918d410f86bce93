#include "platform/windows_paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::platform::windows_path {
namespace {

struct TextCase {
  std::string path;
  bool expected;
};

TEST(WindowsPaths, IsAbsolute) {
  const std::vector<TextCase> cases = {
      {"C:\\x.exe", true},
      {"C:/x.exe", true},
      {"c:\\", true},
      {"C:x.exe", false},
      {"C:", false},
      {"\\tools\\x.exe", false},
      {"/tools/x.exe", false},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\x", true},
      {"//server/share/x", true},
      {"\\\\server", false},
      {"\\\\server\\", false},
      {"\\\\?\\C:\\x", true},
      {"\\\\?\\Volume{1}\\x", true},
      {"\\\\.\\COM1", true},
      {"//./pipe/x", true},
      {"tool", false},
      {"", false},
      {".\\tool", false},
      {"sub\\tool", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute(c.path), c.expected) << c.path;
}

TEST(WindowsPaths, IsBareName) {
  const std::vector<TextCase> cases = {
      {"tool", true},       {"tool.exe", true},   {"tool\\", true},    {"tool/", true},
      {"python3.11", true}, {"", false},          {".", false},        {"..", false},
      {".\\tool", false},   {"sub\\tool", false}, {"sub/tool", false}, {"C:tool", false},
      {"C:\\tool", false},  {"\\tool", false},    {"\\", false},       {"\\\\server\\share", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bare_name(c.path), c.expected) << c.path;
}

TEST(WindowsPaths, SamePath) {
  struct Case {
    std::string a, b;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"C:\\Windows\\System32", "C:\\Windows\\System32\\", true},
      {"C:\\a\\\\b", "C:\\a\\b", true},
      {"C:/a/b", "C:\\a\\b", true},
      {"c:\\a", "C:\\a", true},
      {"C:\\Tools", "C:\\tools", false},
      {"C:\\a\\.\\b\\.", "C:\\a\\b", true},
      {"C:\\", "C:\\.", true},
      {".\\a", "a", false},
      {"a\\.", "a", true},
      {"C:\\a", "C:a", false},
      {"C:\\a", "D:\\a", false},
      {"C:\\a\\..\\b", "C:\\b", false},
      {"\\\\server\\share\\x", "//server/share/x\\", true},
      {"\\\\Server\\share", "\\\\server\\share", false},
      {"\\\\?\\C:\\a", "\\\\?\\c:\\a", true},
      {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a\\b", false},
      {"C:\\a", "\\\\?\\C:\\a", false},
      {"\\a", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(same_path(c.b, c.a), c.expected) << c.b << " vs " << c.a;
  }
}

TEST(WindowsPaths, JoinInsertsOneSeparatorOnlyWhenNeeded) {
  EXPECT_EQ(join("C:\\bin", "git"), "C:\\bin\\git");
  EXPECT_EQ(join("C:\\bin\\", "git"), "C:\\bin\\git");
  EXPECT_EQ(join("C:/bin/", "git"), "C:/bin/git");
  EXPECT_EQ(join("", "C:\\x\\run.bat"), "C:\\x\\run.bat");
}

TEST(WindowsPaths, PushTakesAPathFromABaseAsWindowsDoes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/main.rs", "C:\\Users\\a\\src/main.rs"},
      {"\\temp\\a.txt", "C:\\temp\\a.txt"},
      {"/temp/a.txt", "C:/temp/a.txt"},
      {"D:notes.txt", "D:notes.txt"},
      {"D:\\notes.txt", "D:\\notes.txt"},
      {"\\\\server\\share\\x", "\\\\server\\share\\x"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(push("C:\\Users\\a", path), expected) << path;
  EXPECT_EQ(push("\\\\srv\\home\\a", "\\temp"), "\\\\srv\\home\\temp");
}

TEST(WindowsPaths, FileNameAndExtension) {
  struct Case {
    std::string path;
    std::string name;
    std::optional<std::string> extension;
  };
  const std::vector<Case> cases = {
      {"C:\\x\\run.bat", "run.bat", "bat"},
      {"C:/x/run.bat", "run.bat", "bat"},
      {"python3.11", "python3.11", "11"},
      {"NODE.EXE", "NODE.EXE", "EXE"},
      {"C:\\bin\\.exe", ".exe", std::nullopt},
      {"..exe", "..exe", "exe"},
      {"tool", "tool", std::nullopt},
      {"tool.", "tool.", ""},
      {"C:\\a.b\\tool", "tool", std::nullopt},
      {"C:\\bin\\tool.exe\\", "tool.exe", "exe"},
      {".", "", std::nullopt},
      {"C:\\x\\..", "", std::nullopt},
      {"C:\\", "", std::nullopt},
      {"C:", "", std::nullopt},
      {"\\\\server\\share", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    const auto got = extension(c.path);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.extension) << c.path;
  }
}

TEST(WindowsPaths, SplitSearchPath) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"C:\\a;D:\\b", {"C:\\a", "D:\\b"}},
      {"C:\\Windows\\System32;", {"C:\\Windows\\System32", ""}},
      {"\"C:\\a;b\";C:\\c", {"C:\\a;b", "C:\\c"}},
      {"\"C:\\a\"", {"C:\\a"}},
      {";;", {"", "", ""}},
      {"", {""}},
      {"C:\\a\"b;c\";d", {"C:\\a\"b;c\"", "d"}},
      {"\"C:\\open;d", {"\"C:\\open;d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_search_path(c.text), c.entries) << c.text;
}

TEST(WindowsPaths, JoinSearchPathQuotesSemicolonsAndRefusesQuotes) {
  EXPECT_EQ(join_search_path({"C:\\a", "C:\\b;c", ""}).value(), "C:\\a;\"C:\\b;c\";");
  EXPECT_EQ(join_search_path({}).value(), "");
  EXPECT_FALSE(join_search_path({"C:\\a", "C:\\b\"c"}).ok());
  const std::vector<std::string> entries = {"C:\\a;b", "", "D:\\c"};
  EXPECT_EQ(split_search_path(join_search_path(entries).value()), entries);
}

}  // namespace
}  // namespace orvanta::platform::windows_path
