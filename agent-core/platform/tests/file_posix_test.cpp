// File and Folder next to symbolic links, which only a POSIX system here makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/file_identity.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

// A folder holding a file, a folder, a link to each and a dangling link.
struct Tree {
  testing::TempDir dir;
  Tree() {
    dir.write("file.txt", "0123456789");
    fs::create_directory(dir.at("sub"));
    fs::create_symlink(dir.at("file.txt"), dir.at("file-link"));
    fs::create_symlink(dir.at("sub"), dir.at("sub-link"));
    fs::create_symlink(dir.at("missing"), dir.at("dangling"));
  }
};

TEST(Folder, NeverFollowsALinkBelowIt) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  for (const char* name : {"file-link", "sub-link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(folder->open_file(name));
    EXPECT_FALSE(folder->open_folder(name));
  }
  // The folder itself: a link in its place is refused unless it is to be followed.
  EXPECT_FALSE(Folder::open(tree.dir.at("sub-link")));
  EXPECT_TRUE(Folder::open(tree.dir.at("sub-link"), true));
}

TEST(Folder, ListsLinksAsLinks) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  std::vector<std::string> links;
  const std::vector<ListedEntry> entries = folder->entries().value();
  for (const ListedEntry& entry : entries) {
    if (entry.is_link) links.push_back(entry.name);
  }
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"dangling", "file-link", "sub-link"}));

  const Result<FileInfo, int> link = folder->entry_info("file-link");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_link);
  EXPECT_EQ(link->kind, EntryKind::Other);
  EXPECT_EQ(folder->entry_info("file.txt").value().identity, file_identity(tree.dir.at("file-link")));
  EXPECT_EQ(read_whole_file(tree.dir.at("file-link")).value(), "0123456789");
}

TEST(Folder, APlantedLinkIsNeverWrittenThroughButReplacedAndRemovedItself) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->create_file("dangling", 0600));
  EXPECT_FALSE(fs::exists(tree.dir.at("missing")));

  Result<File, int> made = folder->create_file("new.txt", 0640);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->write_all("fresh"));
  ASSERT_TRUE(made->close());
  ASSERT_TRUE(folder->rename("new.txt", "file-link"));  // the link is replaced, its target kept
  EXPECT_EQ(testing::read_file(tree.dir.at("file-link")), "fresh");
  EXPECT_EQ(testing::read_file(tree.dir.at("file.txt")), "0123456789");

  ASSERT_TRUE(folder->remove_file("sub-link"));
  EXPECT_TRUE(fs::is_directory(tree.dir.at("sub")));
}

}  // namespace
}  // namespace orvanta::platform
