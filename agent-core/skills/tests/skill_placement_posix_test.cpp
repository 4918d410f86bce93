// Placing a skill's files next to symbolic links, with execute bits and the system's own error
// texts: POSIX cases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "skills/tests/skill_placement_fixture.hpp"

namespace orvanta::skills {
namespace {

using testing::read_file;

// Follows links and looks at the owner's execute bit alone. A path that cannot be read by stat
// counts as not executable, so a false answer does not prove that the file exists.
bool is_executable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

TEST_F(PlaceSkillFiles, PlacesEveryListedFileAndMakesProgramsExecutable) {
  // The program's content is split into two literals because a hex escape takes in every hex digit
  // after it: written as one, the E of ELF would become part of the escape.
  const std::vector<SyncedFile> files = {cached("SKILL.md", "---\nname: tools\n---\n"),
                                         cached("bin/run",
                                                "\x7f"
                                                "ELF"),
                                         cached("docs/deep/guide.md", "guide")};
  // The third argument names programs by their listed path, and only those get the execute bit;
  // the guide placed in the same call must stay without it.
  ASSERT_TRUE(place(files, {}, {"bin/run"}).ok());

  EXPECT_EQ(skill_entries(), (std::vector<std::string>{"SKILL.md", "bin", "bin/run", "docs", "docs/deep",
                                                       "docs/deep/guide.md"}));
  EXPECT_EQ(read_file(in_skill("SKILL.md")), "---\nname: tools\n---\n");
  EXPECT_EQ(read_file(in_skill("docs/deep/guide.md")), "guide");
  EXPECT_TRUE(is_executable(in_skill("bin/run")));
  EXPECT_FALSE(is_executable(in_skill("docs/deep/guide.md")));
}

// Each round starts from a folder holding kept.md and then asks for a good file followed by a
// spoiled one. The good file comes first on purpose: if entries were checked one by one while
// writing, first.md would already be in the folder when new.md fails.
TEST_F(PlaceSkillFiles, AnUnusableCacheEntryStopsBeforeAnyChange) {
  const std::string good = "good";
  struct Case {
    std::string name;
    // A plain function pointer, which lambdas without captures convert to, so the folder and the
    // id have to be passed in.
    void (*spoil)(const testing::TempDir&, const std::string& id);
  };
  const std::vector<Case> cases = {
      {"changed content",
       [](const testing::TempDir& t, const std::string& id) { t.write("skill-cache/" + id, "bad"); }},
      {"missing",
       [](const testing::TempDir& t, const std::string& id) { fs::remove(t.at("skill-cache/" + id)); }},
      {"a link to the right content",
       [](const testing::TempDir& t, const std::string& id) {
         // The bytes behind the link still match the id, so comparing content would accept this
         // entry. It is refused only because the entry itself is a link.
         fs::rename(t.at("skill-cache/" + id), t.at("elsewhere"));
         fs::create_symlink(t.at("elsewhere"), t.at("skill-cache/" + id));
       }},
  };
  for (const Case& c : cases) {
    const SyncedFile kept = cached("kept.md", "kept");
    ASSERT_TRUE(place({kept}).ok());
    const SyncedFile spoiled = cached("new.md", good);
    c.spoil(temp_, spoiled.id);

    // kept.md is in the previous list but not in the new one, so a placement that got under way
    // would remove it. Finding it alone in the folder shows that neither writing nor removing had
    // begun.
    EXPECT_EQ(error_of(place({cached("first.md", "first"), spoiled}, {kept})),
              "'new.md' was not downloaded as listed.")
        << c.name;
    EXPECT_EQ(skill_entries(), (std::vector<std::string>{"kept.md"})) << c.name;
    // The next round needs a fresh cache, which cached() fills again. Removing 'elsewhere' is
    // harmless in the rounds that never made it, as remove_all accepts a missing path.
    fs::remove_all(temp_.at("skill-cache"));
    fs::remove_all(temp_.at("elsewhere"));
  }
}

// Three things can sit at the folder's own path, and all get the same text. The checks on 'target'
// and 'nothing' show that no file or folder was made through a link.
TEST_F(PlaceSkillFiles, AFileOrLinkAsTheSkillsFolderIsRefusedAndNotFollowed) {
  const std::string kText = "The skill's folder is a link or a file: move it away, then allow it again.";
  fs::create_directories(temp_.at("target"));
  fs::create_directories(temp_.at("skills"));
  const std::vector<std::string> setups = {"link to a folder", "dangling link", "file"};
  for (const std::string& setup : setups) {
    // remove_all takes away a link itself and not what it points to, so 'target' survives for the
    // checks that follow.
    fs::remove_all(skill_dir());
    if (setup == "link to a folder") fs::create_directory_symlink(temp_.at("target"), skill_dir());
    // A check that follows links would report that nothing is here, and creating the folder could
    // then make 'nothing' on the far side.
    if (setup == "dangling link") fs::create_symlink(temp_.at("nothing"), skill_dir());
    if (setup == "file") temp_.write("skills/tools", "a file");

    EXPECT_EQ(error_of(place({cached("a.md", "a")})), kText) << setup;
    EXPECT_TRUE(fs::is_empty(temp_.at("target"))) << setup;
    EXPECT_FALSE(fs::exists(temp_.at("nothing"))) << setup;
  }
}

// Here the obstacle is a folder on the way to the file, not the file's own name: 'docs' is a real
// folder, while 'docs/api' is a file or a link.
TEST_F(PlaceSkillFiles, AFileOrLinkOnAFilesWayIsInTheWay) {
  fs::create_directories(temp_.at("target"));
  const std::vector<std::string> setups = {"file", "link to a folder"};
  for (const std::string& setup : setups) {
    fs::remove_all(skill_dir());
    fs::create_directories(in_skill("docs"));
    fs::create_directories(skill_dir());
    if (setup == "file") temp_.write("skills/tools/docs/api", "a file");
    if (setup == "link to a folder") fs::create_directory_symlink(temp_.at("target"), in_skill("docs/api"));

    // The text names the obstacle by its last part, 'api', and the file by its whole listed path.
    EXPECT_EQ(
        error_of(place({cached("docs/api/guide.md", "guide")})),
        "'api' in the skill's folder is in the way of 'docs/api/guide.md': move it, then allow it again.")
        << setup;
    EXPECT_TRUE(fs::is_empty(temp_.at("target"))) << setup;
  }
}

// Both names a placement writes to are covered: the final name, and the temporary one beside it,
// made of a dot, the file's name and '.orvanta-part'. Writing through either link would overwrite
// target.md.
TEST_F(PlaceSkillFiles, ALinkWhereAFileGoesIsReplacedAndItsTargetKept) {
  const std::string target = temp_.write("target.md", "target");
  fs::create_directories(skill_dir());
  fs::create_symlink(target, in_skill("guide.md"));
  fs::create_symlink(target, in_skill(".notes.md.orvanta-part"));

  ASSERT_TRUE(place({cached("guide.md", "guide"), cached("notes.md", "notes")}).ok());

  // Reading follows links, so the content alone could not tell a new file from a changed target;
  // the link check and the target's content settle it.
  EXPECT_FALSE(fs::is_symlink(in_skill("guide.md")));
  EXPECT_EQ(read_file(in_skill("guide.md")), "guide");
  EXPECT_EQ(read_file(in_skill("notes.md")), "notes");
  EXPECT_EQ(read_file(target), "target");
}

// None of the four previous paths is in the new list, so each one is up for removal. They meet a
// folder that is now a link, a folder in a file's place, nothing at all, and a link in a file's
// place. Only the last is removed, and none makes the placement fail.
TEST_F(PlaceSkillFiles, PreviousFilesBehindLinksOrTurnedFoldersAreLeftAlone) {
  const std::string outside_file = temp_.write("outside/x.md", "outside");
  const std::string link_target = temp_.write("link-target.md", "link target");
  fs::create_directories(in_skill("lib"));
  fs::create_directories(in_skill("was-a-file.md"));
  fs::remove(in_skill("lib"));
  fs::create_directory_symlink(temp_.at("outside"), in_skill("lib"));
  fs::create_symlink(link_target, in_skill("linked.md"));

  // The ids and sizes are fillers that fit none of the content on disk, yet linked.md is still
  // removed: the path decides, not the recorded content.
  const std::vector<SyncedFile> previous = {{"lib/x.md", std::string(64, 'a'), 1},
                                            {"was-a-file.md", std::string(64, 'a'), 1},
                                            {"gone.md", std::string(64, 'a'), 1},
                                            {"linked.md", std::string(64, 'a'), 1}};
  ASSERT_TRUE(place({cached("a.md", "a")}, previous).ok());

  EXPECT_EQ(read_file(outside_file), "outside");
  EXPECT_TRUE(fs::is_directory(in_skill("was-a-file.md")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(in_skill("linked.md"))));  // the link itself goes
  EXPECT_EQ(read_file(link_target), "link target");
}

TEST_F(PlaceSkillFiles, TheNextPlacementRepairsAnInterruptedOne) {
  const std::string target = temp_.write("target.md", "target");
  const std::vector<SyncedFile> files = {cached("a.md", "a, complete"), cached("docs/b.md", "b, complete"),
                                         cached("docs/c.md", "c, complete")};
  // What a crash leaves: one file in place from an older version, a half-written temporary file,
  // a folder without its files, a temporary name that became a link.
  temp_.write("skills/tools/a.md", "a, old");
  temp_.write("skills/tools/.a.md.orvanta-part", "a, compl");
  temp_.write("skills/tools/docs/.b.md.orvanta-part", "");
  // Needs the docs folder, which the write just before has made.
  fs::create_symlink(target, in_skill("docs/.c.md.orvanta-part"));

  // No previous list is passed, so the repair cannot lean on a record of what the interrupted run
  // placed.
  ASSERT_TRUE(place(files).ok());

  // The full listing also proves that no temporary name is left, neither the files nor the link.
  EXPECT_EQ(skill_entries(), (std::vector<std::string>{"a.md", "docs", "docs/b.md", "docs/c.md"}));
  EXPECT_EQ(read_file(in_skill("a.md")), "a, complete");
  EXPECT_EQ(read_file(in_skill("docs/b.md")), "b, complete");
  EXPECT_EQ(read_file(in_skill("docs/c.md")), "c, complete");
  EXPECT_EQ(read_file(target), "target");
}

// The refused names come first because the last case needs 'skills' to be a file: the write works
// only if the two refusals left no folder of that name behind.
TEST_F(PlaceSkillFiles, TheSkillsFolderMustBeCreatableAndNamedLikeASkill) {
  const std::vector<SyncedFile> files = {cached("a.md", "a")};
  EXPECT_EQ(error_of(place_skill_files(temp_.at("skills/Not A Skill"), cache_dir(), files, {})),
            "The skill's folder could not be written: Invalid argument (os error 22)");
  // The path ends in '..' and would mean the temporary folder itself, so the name is refused
  // before it is used as a folder.
  EXPECT_EQ(error_of(place_skill_files(temp_.at("skills/.."), cache_dir(), files, {})),
            "The skill's folder could not be written: Invalid argument (os error 22)");

  temp_.write("skills", "a file where the skills folder goes");
  // The skill's folder would be skills/tools, and its parent is now a file, hence error 20 instead
  // of the 22 of a refused name.
  EXPECT_EQ(error_of(place(files)), "The skill's folder could not be written: Not a directory (os error 20)");
}

// The caller hands over the bare error number; the system's text for it and the number itself both
// end up in the message.
TEST(FileErrorText, NamesThePathAndTheSystemsText) {
  EXPECT_EQ(file_error_text("docs/guide.md", 13),
            "docs/guide.md could not be written: Permission denied (os error 13)");
}

}  // namespace
}  // namespace orvanta::skills
