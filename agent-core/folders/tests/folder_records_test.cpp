/*
 * These tests cover how a shared folder's record is made from typed text, checked field by field,
 * and turned into JSON. The new_folder tests work on real folders from the fixture, because a path
 * is accepted only if a folder exists there. The later ones call the name, mode and description
 * checks directly with plain strings and touch no disk. Throughout, input is trimmed before it is
 * judged, limits count characters, and a refusal is compared by its exact text.
 */
#include "folders/folder_records.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folders/tests/folder_records_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {

using state::Folder;
using state::Mode;

namespace {

namespace fs = std::filesystem;

TEST_F(NewFolder, BuildsTheRecordFromTrimmedInput) {
  // Each field has different white space around it, including the ideographic space U+3000, so
  // trimming only ASCII blanks would fail here. The empty name falls back to the folder's own.
  const Result<Folder> folder = new_folder({}, " \t" + reports() + "\u3000\n", "", " write ", "  Monthly  ");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(is_lower_hex_id(folder->id)) << folder->id;
  EXPECT_EQ(folder->name, "Reports");
  EXPECT_EQ(folder->path, reports());
  EXPECT_EQ(folder->mode, Mode::Write);
  EXPECT_EQ(folder->description, "Monthly");
}

TEST_F(NewFolder, EachFolderGetsItsOwnId) {
  // Both calls get an empty list, so sharing the same path twice is no duplicate here and only the
  // ids can differ.
  const Result<Folder> first = new_folder({}, reports(), "", "read", "");
  ASSERT_TRUE(first.ok());
  const Result<Folder> second = new_folder({}, reports(), "", "read", "");
  ASSERT_TRUE(second.ok());
  EXPECT_NE(first->id, second->id);
}

TEST_F(NewFolder, TwentyFoldersRefuseEvenAnInvalidPath) {
  // The count is checked before the path: with 20 folders even an empty or relative path gets the
  // count's refusal. With 19 the same valid path is accepted, which fixes the limit at exactly 20.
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
  // Relative paths are refused as not full, even "./Reports". For a full path the refusal repeats
  // the trimmed text, keeping a trailing separator as typed, and a plain file counts as no folder.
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
  // Both folders really exist, so the second refusal can only come from the length. The two-byte
  // characters make the accepted path longer than 1000 bytes, which a byte count would refuse.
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

TEST_F(NewFolder, AGoneFolderBlocksOnlyItsOwnPath) {
  fs::create_directories(dir_.path() / "Other");
  // One stored folder is missing directly below the temporary folder, the other below a parent
  // that exists; neither may stand in the way of an unrelated folder.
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
  // Each row mends the first fault of the row before and keeps the rest, so the refusal shows
  // which check comes first.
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

// Outer spaces and a trailing separator do not count. A path made only of separators has no
// component, so its whole text is returned, and the lone lead byte \xc3 becomes a single U+FFFD.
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
  // The accepted name when ok is true, otherwise the refusal text.
  std::string result;
  bool ok;
};

TEST(CheckFolderName, AcceptsOneShortLineOrFallsBackToTheOwnName) {
  // A typed name is refused when it is too long or holds a control character, while the folder's
  // own name is repaired. Control characters go before the cut: "a\x01" and 60 b's give "a" and 59
  // b's. Trimming follows the cut: 59 a's and " b" are cut to 60 characters ending in a space,
  // which leaves 59.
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
  // Apart from outer white space the word must match whole and in lower case; an empty mode is
  // refused, with no default taken.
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
  // An empty description is valid. The limit applies after trimming, so 1000 characters with white
  // space around them pass, and 1000 two-byte characters pass although they take 2000 bytes.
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
  // The path holds a byte that is not UTF-8, which JSON text cannot carry, so it appears as
  // U+FFFD. The expected text is split around that character because a raw string literal does not
  // process escapes.
  const Folder folder{"0123456789abcdef0123456789abcdef", "Reports", "/data/re\xffports", Mode::Write,
                      "Monthly"};
  EXPECT_EQ(json::compact(folder_json(folder)),
            R"({"id":"0123456789abcdef0123456789abcdef","name":"Reports","path":"/data/re)"
            "\uFFFD"
            R"(ports","mode":"write","description":"Monthly"})");
  // The id "id" is not in the form new_folder gives, which shows that folder_json writes a record
  // without checking it.
  const Folder read_only{"id", "N", "/x", Mode::Read, ""};
  EXPECT_EQ(folder_json(read_only)["mode"], "read");
}

}  // namespace
}  // namespace orvanta::folders
