// Making the state folder and its parents through every kind of Windows path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "make_folders.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::shell {
namespace {

using orvanta::testing::TempDir;

TEST(MakeFoldersWindows, EveryKindOfPathIsMade) {
  TempDir place;
  const std::string base = place.str();
  for (const std::string relative : {"\\a\\b\\c", "/d/e/", "\\f/g\\\\h", "\\Zo\xc3\xab\\\xe7\x8a\xb6"}) {
    ASSERT_TRUE(make_folders(base + relative)) << relative;
    EXPECT_TRUE(std::filesystem::is_directory(platform::path_from_utf8(base + relative))) << relative;
  }
  // A folder that is there, and a drive's root, are done already.
  EXPECT_TRUE(make_folders(base));
  EXPECT_TRUE(make_folders("C:\\"));
  // A file on the way cannot hold the rest.
  const std::string file = place.write("file", "x");
  const Status<> through_file = make_folders(file + "\\below");
  ASSERT_FALSE(through_file);
  EXPECT_NE(through_file.error().find("(os error 267)"), std::string::npos) << through_file.error();
  EXPECT_FALSE(make_folders(""));
}

}  // namespace
}  // namespace orvanta::shell
