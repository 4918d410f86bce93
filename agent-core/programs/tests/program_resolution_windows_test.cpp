// Program resolution on this host: the Windows rules over real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "programs/program_resolution.hpp"
#include "programs/tests/resolution_texts.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::programs {
namespace {

namespace fs = std::filesystem;

const std::string kZoe = "Zo\xC3\xAB";    // Zoë
const std::string kZe = "z\xC3\xA9.exe";  // zé.exe

class WindowsHostResolution : public ::testing::Test {
 protected:
  WindowsHostResolution() {
    for (const std::string& file :
         {std::string("one\\tool.exe"), std::string("one\\npm.cmd"), std::string("one\\run.bat"),
          std::string("one\\plain"), std::string("one\\sub\\deep.exe"), std::string("two\\npm.exe"),
          std::string("two\\TOOL.COM"), std::string("two\\only.com"), std::string("semi;colon\\semi.exe"),
          kZoe + "\\" + kZe}) {
      dir.write(file, "MZ");
    }
    fs::create_directory(platform::path_from_utf8(dir.at("one\\folder.exe")));
  }

  testing::TempDir dir;
  const std::string one = dir.at("one");
  const std::string two = dir.at("two");
};

TEST_F(WindowsHostResolution, Resolution) {
  const std::string path = one + ";" + two;
  const std::string semi = dir.at("semi;colon");
  struct Case {
    std::string word;
    std::optional<std::string> search_path;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"tool", path, one + "\\tool.exe"},
      // The file system ignores letter case; the path is given as it was built.
      {"tool", two + ";" + one, two + "\\tool.com"},
      {"only", path, two + "\\only.com"},
      // A batch file in an earlier folder does not hide the program in a later one.
      {"npm", path, two + "\\npm.exe"},
      {"folder", path, std::nullopt},
      {"folder.exe", path, std::nullopt},
      {"plain", path, std::nullopt},
      {"semi", "\"" + semi + "\";" + one, semi + "\\semi.exe"},
      {"z\xC3\xA9", dir.at(kZoe), dir.at(kZoe) + "\\" + kZe},
      {"tool", std::nullopt, std::nullopt},
      // Absolute words are tried as they are.
      {one + "\\tool", std::nullopt, one + "\\tool.exe"},
      {one + "/tool.exe", two, one + "/tool.exe"},
      {one + "\\run.bat", path, std::nullopt},
      {"sub\\deep.exe", one, std::nullopt},
      {".\\tool.exe", one, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_program(c.word, c.search_path), c.expected)
        << c.word << " on " << c.search_path.value_or("<none>");
  }
}

TEST_F(WindowsHostResolution, Explanation) {
  const std::string path = one + ";" + two;
  struct Case {
    std::string word;
    std::optional<std::string> search_path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"npm", one, batch_text("npm", "npm.cmd")},
      {"run", path, batch_text("run", "run.bat")},
      {one + "\\run.bat", std::nullopt, batch_text(one + "\\run.bat", "run.bat")},
      {"folder", path, missing_text("folder")},
      {"nothing", path, missing_text("nothing")},
      {"npm", std::nullopt, missing_text("npm")},
  };
  for (const auto& c : cases) EXPECT_EQ(explain_missing_program(c.word, c.search_path), c.expected) << c.word;
}

TEST_F(WindowsHostResolution, ASeenProgramIsNotCached) {
  EXPECT_EQ(resolve_program("later", one), std::nullopt);
  dir.write("one\\later.exe", "MZ");
  EXPECT_EQ(resolve_program("later", one), one + "\\later.exe");
  fs::remove(platform::path_from_utf8(dir.at("one\\later.exe")));
  EXPECT_EQ(resolve_program("later", one), std::nullopt);
}

}  // namespace
}  // namespace orvanta::programs
