// Folder records of paths that only POSIX spells: symbolic links, the root "/", names with
// control characters and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "folders/tests/folder_records_fixture.hpp"

namespace orvanta::folders {
namespace {

TEST_F(NewFolder, KeepsThePathAsTypedNotItsCanonicalForm) {
  fs::create_directory_symlink(reports(), dir_.path() / "link");
  // Both the link and the trailing separator would vanish in a canonical path, so either one shows
  // whether the typed text was kept.
  const std::string typed = dir_.at("link") + "/";
  const Result<Folder> folder = new_folder({}, typed, "Mine", "read", "");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder->path, typed);
  EXPECT_EQ(folder->name, "Mine");
}

TEST_F(NewFolder, TheSameFolderCannotBeSharedTwice) {
  fs::create_directory_symlink(reports(), dir_.path() / "alias");
  // The first stored folder does not exist; failing to resolve it must not end the search before
  // the second one is compared.
  const std::vector<Folder> folders = {shared(dir_.at("gone")), shared(reports())};
  for (const std::string& path : {reports(), reports() + "/", reports() + "//", dir_.at("./Reports"),
                                  dir_.at("alias"), dir_.at("alias/"), dir_.at("Reports/../Reports")}) {
    const Result<Folder> folder = new_folder(folders, path, "", "read", "");
    ASSERT_FALSE(folder.ok()) << path;
    EXPECT_EQ(folder.error(), kHereAlready);
  }
}

// The reverse of the alias cases above: here the stored path is the link, so it has to be resolved
// as well as the new one.
TEST_F(NewFolder, ASharedLinkBlocksItsTarget) {
  fs::create_directory_symlink(reports(), dir_.path() / "alias");
  const Result<Folder> folder = new_folder({shared(dir_.at("alias"))}, reports(), "", "read", "");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), kHereAlready);
}

TEST_F(NewFolder, DerivesTheDefaultNameFromTheFolder) {
  struct Case {
    std::string folder;  // inside the temporary folder
    std::string name;
  };
  // Control characters are dropped, long names are cut to 60 characters, outer spaces such as
  // U+00A0 are trimmed, and a byte that is not UTF-8 becomes U+FFFD. When nothing is left, as with
  // "\x01\x02", the name is "Folder".
  const std::vector<Case> cases = {
      {"with\ttab", "withtab"},    {repeat("x", 70), repeat("x", 60)}, {"\x01\x02", "Folder"},
      {"\u00a0 spaced", "spaced"}, {"bad\xff", "bad\uFFFD"},
  };
  for (const Case& c : cases) {
    fs::create_directories(dir_.path() / c.folder);
    const Result<Folder> folder = new_folder({}, dir_.at(c.folder), "", "read", "");
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder->name, c.name);
  }
}

// The root has no last component to take a name from. The suite has its own name because
// GoogleTest does not allow TEST and TEST_F in one suite.
TEST(NewFolderRoot, TheRootIsNamedByItsWholePath) {
  const Result<Folder> folder = new_folder({}, " / ", "", "read", "");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder->path, "/");
  EXPECT_EQ(folder->name, "/");
}

}  // namespace
}  // namespace orvanta::folders
