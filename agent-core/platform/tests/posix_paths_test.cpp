#include "platform/posix_paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::platform::posix_path {
namespace {

struct TextCase {
  std::string path;
  bool expected;
};

TEST(PosixPaths, IsAbsoluteAndBareName) {
  const std::vector<TextCase> absolute = {
      {"/usr/bin/node", true}, {"/", true}, {"//x", true},    {"usr/bin", false},
      {"./node", false},       {"", false}, {"C:\\x", false},
  };
  for (const auto& c : absolute) EXPECT_EQ(is_absolute(c.path), c.expected) << c.path;
  const std::vector<TextCase> bare = {
      {"node", true}, {"node.exe", true}, {"a\\b", true},      {"", false},      {".", false},
      {"..", false},  {"./node", false},  {"bin/node", false}, {"node/", false}, {"/node", false},
  };
  for (const auto& c : bare) EXPECT_EQ(is_bare_name(c.path), c.expected) << c.path;
}

TEST(PosixPaths, SamePath) {
  struct Case {
    std::string a, b;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"/usr/bin", "/usr/bin/", true},
      {"/usr//bin", "/usr/bin", true},
      {"/usr/./bin/.", "/usr/bin", true},
      {"/", "/.", true},
      {"/Usr/bin", "/usr/bin", false},
      {"./a", "a", false},
      {"a/.", "a", true},
      {"/a", "a", false},
      {"/a/../b", "/b", false},
      {"/a\\b", "/a/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(same_path(c.b, c.a), c.expected) << c.b << " vs " << c.a;
  }
}

TEST(PosixPaths, JoinFileNameAndExtension) {
  EXPECT_EQ(join("/usr/bin", "node"), "/usr/bin/node");
  EXPECT_EQ(join("/usr/bin/", "node"), "/usr/bin/node");
  EXPECT_EQ(join("", "/opt/x/tool"), "/opt/x/tool");
  struct Case {
    std::string path;
    std::string name;
    std::optional<std::string> extension;
  };
  const std::vector<Case> cases = {
      {"/opt/run.sh", "run.sh", "sh"},
      {"python3.11", "python3.11", "11"},
      {"/opt/.profile", ".profile", std::nullopt},
      {"/opt/tool/", "tool", std::nullopt},
      {"/", "", std::nullopt},
      {"/opt/..", "", std::nullopt},
      {"C:\\x\\run.bat", "C:\\x\\run.bat", "bat"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    const auto got = extension(c.path);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.extension) << c.path;
  }
}

TEST(PosixPaths, PushKeepsFullPathsAndJoinsTheRest) {
  EXPECT_EQ(push("/home/a", "src/main.rs"), "/home/a/src/main.rs");
  EXPECT_EQ(push("/home/a/", "x"), "/home/a/x");
  EXPECT_EQ(push("/home/a", "/etc/hosts"), "/etc/hosts");
  EXPECT_EQ(push("/home/a", "../b"), "/home/a/../b");
}

TEST(PosixPaths, SearchPathSplitsOnColonWithoutQuoting) {
  EXPECT_EQ(split_search_path("/usr/bin:/bin"), (std::vector<std::string>{"/usr/bin", "/bin"}));
  EXPECT_EQ(split_search_path("/usr/bin::bin:"), (std::vector<std::string>{"/usr/bin", "", "bin", ""}));
  EXPECT_EQ(split_search_path("\"/a:b\""), (std::vector<std::string>{"\"/a", "b\""}));
  EXPECT_EQ(split_search_path(""), (std::vector<std::string>{""}));
  EXPECT_EQ(join_search_path({"/usr/bin", "", "/a;b"}).value(), "/usr/bin::/a;b");
  EXPECT_FALSE(join_search_path({"/usr/bin", "/a:b"}).ok());
}

}  // namespace
}  // namespace orvanta::platform::posix_path
