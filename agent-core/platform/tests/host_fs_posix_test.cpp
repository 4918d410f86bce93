/*
 * Pins down the host's path helpers and file queries under POSIX rules. The path tests use made-up
 * names, while those about links and canonical paths build a temporary folder of their own.
 * Expected error messages are written out in full, so they depend on the C library's wording and
 * on an untranslated locale.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

TEST(HostFs, PathRulesAreThePosixOnes) {
  EXPECT_TRUE(is_absolute_path("/usr/bin"));
  EXPECT_FALSE(is_absolute_path("C:\\Windows"));
  // Doubled and trailing slashes do not count, but case does.
  EXPECT_TRUE(same_path("/usr//bin/", "/usr/bin"));
  EXPECT_FALSE(same_path("/usr/Bin", "/usr/bin"));
  EXPECT_EQ(join_path("/usr/bin", "node"), "/usr/bin/node");
  EXPECT_EQ(file_name("/usr/bin/node"), "node");
  // The root has no last component, so its name is empty.
  EXPECT_EQ(file_name("/"), "");
}

TEST(HostFs, LiesWithinComparesWholeComponents) {
  EXPECT_TRUE(lies_within("/srv/a", "/srv/a"));
  // Equal paths lie within each other, but not below.
  EXPECT_FALSE(lies_below("/srv/a", "/srv/a"));
  EXPECT_TRUE(lies_within("/srv/a/b", "/srv/a"));
  EXPECT_TRUE(lies_below("/srv/a/b", "/srv/a/"));
  // As text /srv/a is a prefix of /srv/ab, yet the component ab is not a.
  EXPECT_FALSE(lies_within("/srv/ab", "/srv/a"));
  EXPECT_FALSE(lies_within("/srv", "/srv/a"));
  EXPECT_TRUE(lies_below("/x", "/"));
  EXPECT_FALSE(lies_within("srv/a", "/srv"));
}

TEST(HostFs, OsErrorTextIsStrerrorWithTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(HostFs, FileAndFolderQueriesFollowLinks) {
  const testing::TempDir dir;
  dir.write("file", "x");
  fs::create_directory(dir.at("folder"));
  fs::create_symlink(dir.at("file"), dir.at("link"));
  fs::create_symlink(dir.at("folder"), dir.at("folderlink"));
  fs::create_symlink(dir.at("missing"), dir.at("broken"));
  EXPECT_TRUE(is_regular_file(dir.at("file")));
  EXPECT_TRUE(is_regular_file(dir.at("link")));
  // A link to nothing is false, not an error.
  EXPECT_FALSE(is_regular_file(dir.at("broken")));
  EXPECT_FALSE(is_regular_file(dir.at("folder")));
  EXPECT_TRUE(is_folder(dir.at("folder")));
  EXPECT_TRUE(is_folder(dir.at("folderlink")));
  EXPECT_FALSE(is_folder(dir.at("file")));
  EXPECT_FALSE(is_folder(dir.at("missing")));
}

TEST(HostFs, CanonicalPathResolvesLinksAndDots) {
  const testing::TempDir dir;
  dir.write("real/file", "x");
  fs::create_directory_symlink(dir.at("real"), dir.at("via"));
  // The temporary folder may itself be reached through a link, so expectations start from its
  // resolved path.
  const std::string canonical_dir = fs::canonical(dir.path()).string();
  EXPECT_EQ(canonical_path(dir.at("via/./file")).value(), canonical_dir + "/real/file");
  EXPECT_EQ(canonical_path(dir.at("real/../real/file")).value(), canonical_dir + "/real/file");
  EXPECT_EQ(canonical_path(dir.at("missing")).error(), "No such file or directory (os error 2)");
  // A file used as a folder gives ENOTDIR, not ENOENT.
  EXPECT_EQ(canonical_path(dir.at("real/file/x")).error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace orvanta::platform
