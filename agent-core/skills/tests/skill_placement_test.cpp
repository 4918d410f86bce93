/*
 * Runs place_skill_files on real folders and compares the resulting tree, the file contents or the
 * error text. A test fills the cache through cached(), passes the listed files to place(), and may
 * add the list of an earlier placement, which decides what can be removed. The cases need neither
 * links nor execute bits, and they take system error texts from the platform layer or compare only
 * the part before them.
 */
#include "skills/skill_placement.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "skills/tests/skill_placement_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::skills {
namespace {

using testing::read_file;

TEST_F(PlaceSkillFiles, PlacesEveryListedFileWithTheFoldersOnTheirWay) {
  const std::vector<SyncedFile> files = {cached("SKILL.md", "---\nname: tools\n---\n"),
                                         cached("bin/run", "program"), cached("docs/deep/guide.md", "guide")};
  ASSERT_TRUE(place(files, {}, {"bin/run"}).ok());
  EXPECT_EQ(skill_entries(), (std::vector<std::string>{"SKILL.md", "bin", "bin/run", "docs", "docs/deep",
                                                       "docs/deep/guide.md"}));
  EXPECT_EQ(read_file(in_skill("SKILL.md")), "---\nname: tools\n---\n");
  EXPECT_EQ(read_file(in_skill("bin/run")), "program");
  EXPECT_EQ(read_file(in_skill("docs/deep/guide.md")), "guide");
}

TEST_F(PlaceSkillFiles, TheSkillsFolderMustBeNamedLikeASkillAndBeAFolder) {
  const std::vector<SyncedFile> files = {cached("a.md", "a")};
  // Built from the platform's own text for an invalid argument, so the expectation holds whatever
  // wording the system uses.
  const std::string refused = "The skill's folder could not be written: " +
                              platform::os_error_text(platform::file_error::invalid_argument());
  EXPECT_EQ(error_of(place_skill_files(temp_.at("skills/Not A Skill"), cache_dir(), files, {})), refused);
  EXPECT_EQ(error_of(place_skill_files(temp_.at("skills/.."), cache_dir(), files, {})), refused);
  temp_.write("skills", "a file where the skills folder goes");
  // rfind with position 0 can match only at the start, so this is a prefix test; the system's text
  // after it may differ.
  EXPECT_EQ(error_of(place(files)).rfind("The skill's folder could not be written: ", 0), 0u);
}

// README.md is dropped while readme.md is new. Where file names ignore case both are one file, so
// removing the dropped name must not take the new file with it.
TEST_F(PlaceSkillFiles, ReplacementRemovesDroppedFilesAndKeepsFilesOfTheScripts) {
  const std::vector<SyncedFile> first = {cached("README.md", "read me"), cached("a.md", "a, first"),
                                         cached("b.md", "b"), cached("old/x.md", "x")};
  ASSERT_TRUE(place(first).ok());
  // In neither list, as a file would be that a script made while running, so the replacement has
  // to leave it.
  temp_.write("skills/tools/d.md", "made by a script");

  const std::vector<SyncedFile> second = {cached("a.md", "a, second"), cached("c.md", "c"),
                                          cached("readme.md", "lower case")};
  ASSERT_TRUE(place(second, first).ok());

  // 'old' stays as an empty folder: its only file, old/x.md, was dropped, but folders are not
  // removed.
  EXPECT_EQ(skill_entries(), (std::vector<std::string>{"a.md", "c.md", "d.md", "old", "readme.md"}));
  EXPECT_EQ(read_file(in_skill("a.md")), "a, second");
  EXPECT_EQ(read_file(in_skill("readme.md")), "lower case");
  EXPECT_EQ(read_file(in_skill("d.md")), "made by a script");
}

TEST_F(PlaceSkillFiles, AFolderWhereAFileGoesIsInTheWay) {
  // The inner folder makes docs/guide.md a folder with something in it, and finding it afterwards
  // shows that nothing was cleared to make room.
  fs::create_directories(platform::path_from_utf8(in_skill("docs/guide.md/inner")));
  EXPECT_EQ(error_of(place({cached("docs/guide.md", "guide")})),
            "A folder is in the way of 'docs/guide.md': move it, then allow it again.");
  EXPECT_TRUE(fs::is_directory(platform::path_from_utf8(in_skill("docs/guide.md/inner"))));
}

// Entries that lead out of the folder are skipped without an error, so the placement still
// succeeds.
TEST_F(PlaceSkillFiles, PreviousPathsThatLeaveTheFolderAreNeverUsed) {
  const std::string beside = temp_.write("skills/beside.txt", "beside");
  const std::string above = temp_.write("above.txt", "above");
  // Taken from skills/tools, 'a/../../beside.txt' first cancels 'a' and then climbs to
  // skills/beside.txt, a file that exists. The backslash form does the same where a backslash
  // separates folders, and the empty path would mean the skill's folder itself.
  const std::vector<std::string> bad_paths = {
      "../beside.txt",  "../../above.txt",       "a/../../beside.txt", above, "./../beside.txt", "",
      "..\\beside.txt", "docs//../../beside.txt"};
  std::vector<SyncedFile> previous;
  for (const std::string& path : bad_paths) previous.push_back({path, std::string(64, 'a'), 1});

  ASSERT_TRUE(place({cached("a.md", "a")}, previous).ok());

  EXPECT_EQ(read_file(beside), "beside");
  EXPECT_EQ(read_file(above), "above");
}

}  // namespace
}  // namespace orvanta::skills
