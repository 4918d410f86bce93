/*
 * Drives folder and file handles on real temporary folders that hold no links. A folder is opened
 * by path, then its entries are opened, listed, created, renamed and removed by bare name. What
 * the handles report is compared with the disk as seen through std::filesystem, file_identity and
 * the test helpers. A file written through a handle is closed before it is renamed or read back.
 * UTF-8 paths pass through path_from_utf8 before std::filesystem gets them, as Windows would read
 * a narrow string in its code page.
 */
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_identity.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

// A folder holding a file and a folder.
struct Tree {
  // Constructed before the constructor body runs, which already writes into it.
  testing::TempDir dir;
  Tree() {
    dir.write("file.txt", "0123456789");
    fs::create_directory(path_from_utf8(dir.at("sub")));
  }
};

TEST(Folder, OpensItsOwnEntries) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  struct Case {
    const char* name;
    bool opens_as_file;
    bool opens_as_folder;
  };
  // A folder opens through open_file as well, so success there does not prove a regular file; that
  // takes a look at the kind.
  const Case cases[] = {{"file.txt", true, false}, {"sub", true, true}, {"missing", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folder->open_file(c.name).ok(), c.opens_as_file);
    EXPECT_EQ(folder->open_folder(c.name).ok(), c.opens_as_folder);
  }
  EXPECT_EQ(folder->open_folder("file.txt").error(), file_error::not_a_folder());
  // The length 10 keeps the NUL and the x after the eight characters of file.txt. Cut at the NUL,
  // the name would open an existing file, so it has to be refused instead.
  EXPECT_EQ(folder->open_file(std::string("file.txt\0x", 10)).error(), file_error::invalid_argument());
}

TEST(Folder, ListsItsEntriesWithTheirOwnKinds) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  Result<std::vector<ListedEntry>, int> entries = folder->entries();
  ASSERT_TRUE(entries);
  // The disk lists entries in no fixed order, so they are sorted before the comparison.
  std::sort(entries->begin(), entries->end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  std::vector<std::string> seen;
  for (const ListedEntry& entry : *entries) {
    // Marks each name with its kind: @ for a link, / for a folder, nothing for a file, ? for the
    // rest. The link test comes first so that it wins over the kind.
    seen.push_back(entry.name + (entry.is_link                     ? "@"
                                 : entry.kind == EntryKind::Folder ? "/"
                                 : entry.kind == EntryKind::File   ? ""
                                                                   : "?"));
  }
  // The exact match also shows that "." and ".." are left out.
  EXPECT_EQ(seen, (std::vector<std::string>{"file.txt", "sub/"}));

  const Result<FileInfo, int> file = folder->entry_info("file.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_FALSE(file->is_link);
  EXPECT_EQ(file->size, 10u);
  // The identity found through the folder handle equals the one found by path, and differs between
  // two entries.
  EXPECT_EQ(file->identity, file_identity(tree.dir.at("file.txt")));
  EXPECT_NE(file->identity, file_identity(tree.dir.at("sub")));
}

TEST(File, ReadsUpToALimitAndAtAnOffset) {
  const Tree tree;
  Result<File, int> file = File::open_for_reading(tree.dir.at("file.txt"));
  ASSERT_TRUE(file);
  char two[2] = {};
  // Offset 4 in 0123456789 gives the bytes 4 and 5.
  ASSERT_EQ(file->read_at(4, two, sizeof two).value(), 2u);
  EXPECT_EQ(std::string(two, 2), "45");
  EXPECT_GT(file->read_up_to(3).value().size(), 3u);  // more than the limit tells the file is larger
  // Starts at offset 8 and meets the end after two bytes; a read shorter than its limit is no
  // error.
  EXPECT_EQ(file->read_up_to(100, 8).value(), "89");
  // The next read is expected to give the whole content, so the position goes back to the start
  // first.
  ASSERT_TRUE(file->rewind());
  EXPECT_EQ(file->read_up_to(100).value(), "0123456789");
  EXPECT_EQ(read_whole_file(tree.dir.at("missing")).error(), file_error::not_found());
  // The missing component is a folder here, which Windows reports with another code than a missing
  // file, so the check goes through is_not_found.
  EXPECT_TRUE(file_error::is_not_found(read_whole_file(tree.dir.at("missing/file.txt")).error()));
}

TEST(Folder, CreatesOnlyAfreshAndRemovesAndRenamesItsOwnEntries) {
  const Tree tree;
  const Result<Folder, int> folder = Folder::open(tree.dir.str());
  ASSERT_TRUE(folder);
  // Creation fails on any name already taken, by a file or a folder, and so never truncates one.
  EXPECT_FALSE(folder->create_file("file.txt", 0600));
  EXPECT_FALSE(folder->create_file("sub", 0600));

  Result<File, int> made = folder->create_file("new.txt", 0640);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->write_all("fresh"));
  // Closed before the rename, as Windows can refuse to move a file that is still open.
  ASSERT_TRUE(made->close());
  // Only the owner's bits are compared: a umask may clear the group bit of 0640.
  EXPECT_EQ(folder->entry_info("new.txt").value().mode & 0600, 0600u);
  ASSERT_TRUE(folder->rename("new.txt", "file.txt"));  // a file there is replaced
  EXPECT_EQ(testing::read_file(tree.dir.at("file.txt")), "fresh");
  EXPECT_FALSE(fs::exists(path_from_utf8(tree.dir.at("new.txt"))));

  // Each removal takes only its own kind, and a refused one leaves the entry in place.
  EXPECT_FALSE(folder->remove_file("sub"));
  EXPECT_TRUE(fs::is_directory(path_from_utf8(tree.dir.at("sub"))));
  EXPECT_FALSE(folder->remove_folder("file.txt"));
  ASSERT_TRUE(folder->remove_folder("sub"));
  ASSERT_TRUE(folder->remove_file("file.txt"));
  ASSERT_TRUE(folder->make_folder("again"));
  EXPECT_EQ(folder->entry_info("again").value().kind, EntryKind::Folder);
  EXPECT_TRUE(file_error::is_not_found(folder->remove_file("file.txt").error()));
}

// Names as the agent holds them (UTF-8) reach the disk as those very names and come back so.
TEST(Folder, NamesBeyondAsciiGoAndComeBackUnchanged) {
  const testing::TempDir dir;
  const Result<Folder, int> folder = Folder::open(dir.str());
  ASSERT_TRUE(folder);
  // Spelled as bytes, so the encoding of the source does not matter. The last name needs four
  // bytes for each of its two symbols in UTF-8 and surrogate pairs in UTF-16.
  const std::string names[] = {
      "plain.txt",
      "Zo\xC3\xAB.txt",                     // Latin-1: ë
      "\xE6\x96\x87\xE6\xA1\xA3",           // CJK: 文档
      "\xF0\x9F\x98\x80 \xF0\x90\x90\xB7",  // beyond the BMP: U+1F600, U+10437
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Result<File, int> made = folder->create_file(name, 0600);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->write_all(name));
    ASSERT_TRUE(made->close());
    // Read back by path, not through the folder handle, so a name garbled the same way in both
    // directions would still show.
    EXPECT_EQ(testing::read_file(dir.at(name)), name);
    EXPECT_TRUE(fs::is_regular_file(path_from_utf8(dir.at(name))));
    Result<File, int> opened = folder->open_file(name);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->read_up_to(100).value(), name);
    // The same characters are tried in a folder's name.
    ASSERT_TRUE(folder->make_folder(name + ".d"));
    EXPECT_TRUE(folder->open_folder(name + ".d"));
  }
  std::vector<std::string> listed;
  const std::vector<ListedEntry> entries = folder->entries().value();
  for (const ListedEntry& entry : entries) listed.push_back(entry.name);
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    expected.push_back(name);
    expected.push_back(name + ".d");
  }
  // Four files and four folders, eight names in all, compared in byte order on both sides.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // Compared as it comes, so names_in has to return its names sorted.
  EXPECT_EQ(testing::names_in(dir.str()), expected);
}

}  // namespace
}  // namespace orvanta::platform
