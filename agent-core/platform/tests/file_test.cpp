#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
  struct Case {
    const char* name;
    bool opens_as_file;
    bool opens_as_folder;
  };
  const Case cases[] = {
      {"file.txt", true, false},  {"sub", true, true},        {"file-link", false, false},
      {"sub-link", false, false}, {"dangling", false, false}, {"missing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folder->open_file(c.name).ok(), c.opens_as_file);
    EXPECT_EQ(folder->open_folder(c.name).ok(), c.opens_as_folder);
  }
  EXPECT_EQ(folder->open_folder("file.txt").error(), file_error::not_a_folder());
  EXPECT_EQ(folder->open_file(std::string("file.txt\0x", 10)).error(), file_error::invalid_argument());

  // The folder itself: a link in its place is refused unless it is to be followed.
  EXPECT_FALSE(Folder::open(tree.dir.at("sub-link")));
  EXPECT_TRUE(Folder::open(tree.dir.at("sub-link"), true));
}

TEST(Folder, ListsItsEntriesWithTheirOwnKinds) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  Result<std::vector<ListedEntry>, int> entries = folder->entries();
  ASSERT_TRUE(entries);
  std::sort(entries->begin(), entries->end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  std::vector<std::string> seen;
  for (const ListedEntry& entry : *entries) {
    seen.push_back(entry.name + (entry.is_link                     ? "@"
                                 : entry.kind == EntryKind::Folder ? "/"
                                 : entry.kind == EntryKind::File   ? ""
                                                                   : "?"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"dangling@", "file-link@", "file.txt", "sub/", "sub-link@"}));

  const Result<FileInfo, int> link = folder->entry_info("file-link");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_link);
  EXPECT_EQ(link->kind, EntryKind::Other);
  const Result<FileInfo, int> file = folder->entry_info("file.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_EQ(file->size, 10u);
  EXPECT_EQ(file->identity, file_identity(tree.dir.at("file-link")));
}

TEST(File, ReadsUpToALimitAndAtAnOffset) {
  const Tree tree;
  Result<File, int> file = File::open_for_reading(tree.dir.at("file.txt"));
  ASSERT_TRUE(file);
  char two[2] = {};
  ASSERT_EQ(file->read_at(4, two, sizeof two).value(), 2u);
  EXPECT_EQ(std::string(two, 2), "45");
  EXPECT_GT(file->read_up_to(3).value().size(), 3u);  // more than the limit tells the file is larger
  EXPECT_EQ(file->read_up_to(100, 8).value(), "89");
  ASSERT_TRUE(file->rewind());
  EXPECT_EQ(file->read_up_to(100).value(), "0123456789");
  EXPECT_EQ(read_whole_file(tree.dir.at("file-link")).value(), "0123456789");
  EXPECT_EQ(read_whole_file(tree.dir.at("missing")).error(), file_error::not_found());
}

TEST(Folder, CreatesOnlyAfreshAndRemovesAndRenamesItsOwnEntries) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  // A planted link is never written through, its target is never made.
  EXPECT_FALSE(folder->create_file("dangling", 0600));
  EXPECT_FALSE(fs::exists(tree.dir.at("missing")));
  EXPECT_FALSE(folder->create_file("file.txt", 0600));

  Result<File, int> made = folder->create_file("new.txt", 0640);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->write_all("fresh"));
  ASSERT_TRUE(made->close());
  EXPECT_EQ(folder->entry_info("new.txt").value().mode & 0600, 0600u);
  ASSERT_TRUE(folder->rename("new.txt", "file-link"));  // the link is replaced, its target kept
  EXPECT_EQ(testing::read_file(tree.dir.at("file-link")), "fresh");
  EXPECT_EQ(testing::read_file(tree.dir.at("file.txt")), "0123456789");

  EXPECT_FALSE(folder->remove_file("sub"));
  ASSERT_TRUE(folder->remove_file("sub-link"));
  EXPECT_TRUE(fs::is_directory(tree.dir.at("sub")));
  ASSERT_TRUE(folder->remove_folder("sub"));
  ASSERT_TRUE(folder->make_folder("again"));
  EXPECT_EQ(folder->entry_info("again").value().kind, EntryKind::Folder);
}

}  // namespace
}  // namespace orvanta::platform
