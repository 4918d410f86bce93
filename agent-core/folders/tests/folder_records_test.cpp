#include "folders/folder_records.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace orvanta::folders {

using state::Folder;
using state::Mode;

namespace {

namespace fs = std::filesystem;

constexpr const char* kTooMany = "At most 20 folders: remove one first.";
constexpr const char* kNotFull = "Pick the folder: its full path is needed.";
constexpr const char* kTooLong = "That folder's path is longer than 1000 characters.";
constexpr const char* kHereAlready = "That folder is here already.";
constexpr const char* kBadName = "A folder's name is one line of at most 60 characters.";
constexpr const char* kBadMode = "A folder's permission is read (read only) or write (read and write).";
constexpr const char* kBadDescription = "Say what the folder holds in at most 1000 characters.";

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

bool is_lower_hex_id(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

Folder shared(std::string path) { return Folder{repeat("0", 32), "Shared", std::move(path), Mode::Read, ""}; }

class NewFolder : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_.path() / "Reports"); }

  // A real folder under the temporary folder whose whole path is `total` characters long, its
  // components after the temporary folder made of two-byte characters.
  std::string deep_folder(std::size_t total) const {
    std::string path = dir_.str();
    std::size_t chars = text_chars(path);
    while (chars < total) {
      const std::size_t room = total - chars;
      if (room == 1) {
        path += "x";
        break;
      }
      const std::size_t length = std::min<std::size_t>(room - 1, 100);
      path += "/" + repeat("\u00e9", length);
      chars += 1 + length;
    }
    fs::create_directories(path);
    return path;
  }

  static std::size_t text_chars(const std::string& utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    return count;
  }

  std::string reports() const { return dir_.at("Reports"); }

  testing::TempDir dir_;
};

TEST_F(NewFolder, BuildsTheRecordFromTrimmedInput) {
  const Result<Folder> folder = new_folder({}, " \t" + reports() + "\u3000\n", "", " write ", "  Monthly  ");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(is_lower_hex_id(folder->id)) << folder->id;
  EXPECT_EQ(folder->name, "Reports");
  EXPECT_EQ(folder->path, reports());
  EXPECT_EQ(folder->mode, Mode::Write);
  EXPECT_EQ(folder->description, "Monthly");
}

TEST_F(NewFolder, KeepsThePathAsTypedNotItsCanonicalForm) {
  fs::create_directory_symlink(reports(), dir_.path() / "link");
  const std::string typed = dir_.at("link") + "/";
  const Result<Folder> folder = new_folder({}, typed, "Mine", "read", "");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder->path, typed);
  EXPECT_EQ(folder->name, "Mine");
}

TEST_F(NewFolder, EachFolderGetsItsOwnId) {
  const Result<Folder> first = new_folder({}, reports(), "", "read", "");
  ASSERT_TRUE(first.ok());
  const Result<Folder> second = new_folder({}, reports(), "", "read", "");
  ASSERT_TRUE(second.ok());
  EXPECT_NE(first->id, second->id);
}

TEST_F(NewFolder, TwentyFoldersRefuseEvenAnInvalidPath) {
  const std::vector<Folder> twenty(20, shared("/nowhere"));
  for (const std::string& path : {reports(), std::string("relative"), std::string()}) {
    const Result<Folder> folder = new_folder(twenty, path, "", "read", "");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), kTooMany);
  }
  const std::vector<Folder> nineteen(19, shared("/nowhere"));
  EXPECT_TRUE(new_folder(nineteen, reports(), "", "read", "").ok());
}

TEST_F(NewFolder, RefusesPathsThatAreNotSharableFolders) {
  const std::string file = dir_.write("notes.txt", "x");
  struct Case {
    std::string path;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"", kNotFull},
      {"   ", kNotFull},
      {"Reports", kNotFull},
      {"./Reports", kNotFull},
      {"  " + dir_.at("missing") + "  ", "There is no folder at " + dir_.at("missing") + "."},
      {file, "There is no folder at " + file + "."},
      {file + "/", "There is no folder at " + file + "/."},
  };
  for (const Case& c : cases) {
    const Result<Folder> folder = new_folder({}, c.path, "", "read", "");
    ASSERT_FALSE(folder.ok()) << c.path;
    EXPECT_EQ(folder.error(), c.refusal);
  }
}

TEST_F(NewFolder, PathLengthCountsCharactersUpToOneThousand) {
  const std::string exactly = deep_folder(1000);
  ASSERT_EQ(text_chars(exactly), 1000u);
  ASSERT_GT(exactly.size(), 1000u);  // the limit counts characters, not bytes
  const Result<Folder> accepted = new_folder({}, exactly, "", "read", "");
  EXPECT_TRUE(accepted.ok()) << accepted.error();

  const std::string one_over = deep_folder(1001);
  ASSERT_EQ(text_chars(one_over), 1001u);
  const Result<Folder> refused = new_folder({}, one_over, "", "read", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kTooLong);
}

TEST_F(NewFolder, TheSameFolderCannotBeSharedTwice) {
  fs::create_directory_symlink(reports(), dir_.path() / "alias");
  const std::vector<Folder> folders = {shared(dir_.at("gone")), shared(reports())};
  for (const std::string& path : {reports(), reports() + "/", reports() + "//", dir_.at("./Reports"),
                                  dir_.at("alias"), dir_.at("alias/"), dir_.at("Reports/../Reports")}) {
    const Result<Folder> folder = new_folder(folders, path, "", "read", "");
    ASSERT_FALSE(folder.ok()) << path;
    EXPECT_EQ(folder.error(), kHereAlready);
  }
}

TEST_F(NewFolder, ASharedLinkBlocksItsTarget) {
  fs::create_directory_symlink(reports(), dir_.path() / "alias");
  const Result<Folder> folder = new_folder({shared(dir_.at("alias"))}, reports(), "", "read", "");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), kHereAlready);
}

TEST_F(NewFolder, AGoneFolderBlocksOnlyItsOwnPath) {
  fs::create_directories(dir_.path() / "Other");
  const std::vector<Folder> folders = {shared(dir_.at("Gone")), shared(dir_.at("Other") + "/missing")};
  EXPECT_TRUE(new_folder(folders, reports(), "", "read", "").ok());

  // The gone folder is back: its stored path equals the new one.
  fs::create_directories(dir_.path() / "Gone");
  const Result<Folder> back = new_folder(folders, dir_.at("Gone") + "/", "", "read", "");
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error(), kHereAlready);
}

TEST_F(NewFolder, ChecksNameThenModeThenDescription) {
  struct Case {
    const char* name;
    const char* mode;
    std::string description;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"a\tb", "READ", repeat("d", 1001), kBadName},
      {"ok", "READ", repeat("d", 1001), kBadMode},
      {"ok", "read", repeat("d", 1001), kBadDescription},
  };
  for (const Case& c : cases) {
    const Result<Folder> folder = new_folder({}, reports(), c.name, c.mode, c.description);
    ASSERT_FALSE(folder.ok()) << c.refusal;
    EXPECT_EQ(folder.error(), c.refusal);
  }
}

TEST_F(NewFolder, DerivesTheDefaultNameFromTheFolder) {
  struct Case {
    std::string folder;  // inside the temporary folder
    std::string name;
  };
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

TEST(NewFolderRoot, TheRootIsNamedByItsWholePath) {
  const Result<Folder> folder = new_folder({}, " / ", "", "read", "");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder->path, "/");
  EXPECT_EQ(folder->name, "/");
}

TEST(FolderOwnName, IsTheLastComponentOrTheWholePath) {
  EXPECT_EQ(folder_own_name("/data/reports"), "reports");
  EXPECT_EQ(folder_own_name(" /data/reports/ "), "reports");
  EXPECT_EQ(folder_own_name("/"), "/");
  EXPECT_EQ(folder_own_name("//"), "//");
  EXPECT_EQ(folder_own_name("/data/\xc3"), "\uFFFD");
}

struct NameCase {
  std::string typed;
  std::string own;
  std::string result;
  bool ok;
};

TEST(CheckFolderName, AcceptsOneShortLineOrFallsBackToTheOwnName) {
  const std::vector<NameCase> cases = {
      {" Reports ", "own", "Reports", true},
      {repeat("n", 60), "own", repeat("n", 60), true},
      {repeat("n", 61), "own", kBadName, false},
      {repeat("\u00e9", 60), "own", repeat("\u00e9", 60), true},
      {repeat("\u00e9", 61), "own", kBadName, false},
      {" " + repeat("n", 60) + "\u00a0", "own", repeat("n", 60), true},
      {"a\tb", "own", kBadName, false},
      {"a\nb", "own", kBadName, false},
      {"a\x7f", "own", kBadName, false},
      {"a\u0085b", "own", kBadName, false},
      {"", "Reports", "Reports", true},
      {" \t\n", "Reports", "Reports", true},
      {"", repeat("o", 70), repeat("o", 60), true},
      {"", "a\x01" + repeat("b", 60), "a" + repeat("b", 59), true},
      {"", repeat("a", 59) + " b", repeat("a", 59), true},
      {"", "  x  ", "x", true},
      {"", "", "Folder", true},
      {"", "\x01\x02\t", "Folder", true},
      {"", " \u3000 ", "Folder", true},
  };
  for (const NameCase& c : cases) {
    const Result<std::string> name = check_folder_name(c.typed, c.own);
    ASSERT_EQ(name.ok(), c.ok) << c.typed << " / " << c.own;
    EXPECT_EQ(c.ok ? *name : name.error(), c.result);
  }
}

TEST(ParseFolderMode, TakesReadOrWriteExactly) {
  const Result<Mode> read = parse_folder_mode(" read\t");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, Mode::Read);
  const Result<Mode> write = parse_folder_mode("\nwrite ");
  ASSERT_TRUE(write.ok());
  EXPECT_EQ(*write, Mode::Write);
  for (const char* typed : {"READ", "Write", "", "readwrite", "read only", "r"}) {
    const Result<Mode> mode = parse_folder_mode(typed);
    ASSERT_FALSE(mode.ok()) << typed;
    EXPECT_EQ(mode.error(), kBadMode);
  }
}

TEST(CheckFolderDescription, TakesAtMostOneThousandCharacters) {
  struct Case {
    std::string typed;
    std::string result;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"  \t ", "", true},
      {" Monthly reports ", "Monthly reports", true},
      {repeat("\u00e9", 1000), repeat("\u00e9", 1000), true},
      {"\u3000" + repeat("d", 1000) + "\n", repeat("d", 1000), true},
      {repeat("d", 1001), kBadDescription, false},
      {repeat("\u00e9", 1001), kBadDescription, false},
  };
  for (const Case& c : cases) {
    const Result<std::string> description = check_folder_description(c.typed);
    ASSERT_EQ(description.ok(), c.ok) << c.typed.size();
    EXPECT_EQ(c.ok ? *description : description.error(), c.result);
  }
}

TEST(FolderJson, ListsTheMembersInOrder) {
  const Folder folder{"0123456789abcdef0123456789abcdef", "Reports", "/data/re\xffports", Mode::Write,
                      "Monthly"};
  EXPECT_EQ(json::compact(folder_json(folder)),
            R"({"id":"0123456789abcdef0123456789abcdef","name":"Reports","path":"/data/re)"
            "\uFFFD"
            R"(ports","mode":"write","description":"Monthly"})");
  const Folder read_only{"id", "N", "/x", Mode::Read, ""};
  EXPECT_EQ(folder_json(read_only)["mode"], "read");
}

}  // namespace
}  // namespace orvanta::folders
