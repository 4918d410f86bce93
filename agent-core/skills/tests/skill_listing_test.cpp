/*
 * Checks how one skill offer, given as JSON, becomes a listing of names, paths, ids and sizes, and
 * how a list of offers is reduced to the usable ones. Small builders make valid entries, so that
 * each test spells out only the part it breaks, and the expected error texts are compared in full.
 * The order of checks matters throughout: name, then the file list, then each file's path before
 * its id and size, then duplicates, then folders that are also files. The tests of whole offer
 * lists also capture the log, because an unreadable offer is reported there and not to the caller.
 */
#include "skills/skill_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::skills {

using state::SyncedFile;

namespace {

using json::Json;

const std::string kIdA(64, 'a');
const std::string kIdB(64, 'b');
const std::string kEmptyId = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The defaults are valid, so a test that passes only a path is testing only the path.
Json file_entry(const std::string& path, const std::string& id = kIdA, std::uint64_t size = 1) {
  return Json{{"path", path}, {"id", id}, {"size", size}};
}

Json offer(const std::string& name, std::vector<Json> files) {
  // Both containers are made explicitly, so a call without files gives an empty array; a null or
  // absent "files" would be refused.
  Json entry = Json::object();
  entry["name"] = name;
  entry["files"] = Json::array();
  for (auto& file : files) entry["files"].push_back(std::move(file));
  return entry;
}

Json parsed(const std::string& text) {
  auto value = json::parse(text);
  // ASSERT cannot be used in a function that returns a value, so a bad text is recorded here and
  // the caller goes on with a null value.
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : Json();
}

std::string error_of(const Json& entry) {
  auto listing = parse_skill_listing(entry);
  return listing.ok() ? std::string("(accepted)") : listing.error();
}

// Begins at the colon, because each message puts the offending name in quotes before it.
const std::string kNameRule =
    ": a skill's name starts with a lowercase letter and holds only lowercase letters, digits, "
    "'-' or '_' (40 at most).";

TEST(SkillName, FollowsTheNameRuleAsAWhole) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // The limit counts the first letter: 'a' with 39 more is 40 and passes, with 40 more it is 41
  // and fails. "tools\n" fails because the whole text must match, with no allowance for a final
  // line feed.
  const std::vector<Case> cases = {
      {"tools", true},
      {"my-tool_2", true},
      {"a", true},
      {"a" + std::string(39, 'b'), true},
      {"a" + std::string(40, 'b'), false},
      {"Tools", false},
      {"1tools", false},
      {"", false},
      {"tools\n", false},
      {"to ols", false},
      {"-tools", false},
      {"tööls", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_skill_name(c.name), c.accepted) << c.name;
  }
}

TEST(SkillListing, RefusesANameOutsideTheRuleWithTheNameAsGiven) {
  EXPECT_EQ(error_of(offer("Tools", {})), "'Tools'" + kNameRule);
  // A name that is missing or not a string reads as empty, and so does the name of an entry that
  // is not an object. The last two cases also lack a file list, which shows that the name is
  // checked first.
  EXPECT_EQ(error_of(parsed(R"({"files": []})")), "''" + kNameRule);
  EXPECT_EQ(error_of(parsed(R"({"name": 7, "files": []})")), "''" + kNameRule);
  EXPECT_EQ(error_of(parsed("[1, 2]")), "''" + kNameRule);
  EXPECT_EQ(error_of(parsed("null")), "''" + kNameRule);
}

TEST(SkillListing, ReadsTheFileListOnlyWhenItIsAnArrayOfAtMost200) {
  const std::string unreadable = "'s': its files could not be read.";
  // An absent, null or object-valued list gives the same message as one that is too long.
  EXPECT_EQ(error_of(parsed(R"({"name": "s"})")), unreadable);
  EXPECT_EQ(error_of(parsed(R"({"name": "s", "files": null})")), unreadable);
  EXPECT_EQ(error_of(parsed(R"({"name": "s", "files": {}})")), unreadable);

  std::vector<Json> files;
  for (int i = 0; i < 200; ++i) files.push_back(file_entry("f" + std::to_string(i)));
  auto listing = parse_skill_listing(offer("s", files));
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_EQ(listing->files.size(), 200u);

  // The 201st file refuses the whole skill; the list is not cut to 200.
  files.push_back(file_entry("f200"));
  EXPECT_EQ(error_of(offer("s", files)), unreadable);

  // An empty array is a valid list, unlike a missing one.
  auto empty = parse_skill_listing(offer("s", {}));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->name, "s");
  EXPECT_TRUE(empty->files.empty());
}

TEST(SkillRelativePath, FollowsThePathRule) {
  struct Case {
    std::string path;
    bool accepted;
  };
  // The length limit counts characters: 1024 two-byte letters take 2048 bytes and pass, while 1025
  // plain ones fail. Dots are refused only when they are a whole name, so "..a/b." passes. A
  // letter and a colon at the start of any part is refused, as in "docs/d:notes.md", but "1:x"
  // passes because it starts with a digit.
  const std::vector<Case> cases = {
      {"docs/guide.md", true},
      {"SKILL.md", true},
      {"a/b/c/d.txt", true},
      {"..a/b.", true},
      {"1:x", true},
      {"résumé/ünïcode.md", true},
      {std::string(1024, 'x'), true},
      {std::string(1025, 'x'), false},
      {[] {
         std::string s;
         // The escapes keep the byte count independent of how the source file is encoded.
         for (int i = 0; i < 1024; ++i) s += "\xc3\xa9";  // é, two bytes each
         return s;
       }(),
       true},
      {"", false},
      {"a//b", false},
      {"a/", false},
      {"/a", false},
      {"./a", false},
      {"a/./b", false},
      {"a/../b", false},
      {"..", false},
      {"a\\b", false},
      {"C:/x", false},
      {"C:", false},
      {"docs/d:notes.md", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"next\xc2\x85line", false},  // U+0085
      {"nbsp\xc2\xa0ok", true},     // U+00A0 is not a control character
      {"bad\xff", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_skill_relative_path(c.path), c.accepted) << c.path;
  }
}

TEST(SkillListing, NamesTheFirstBadPath) {
  // A good file comes first in each offer, so the message has to name the offending path and not
  // simply the first one.
  for (const std::string path : {"a//b", "a/", "/a", "./a", "a/../b", "a\\b", "C:/x", "docs/d:notes.md"}) {
    EXPECT_EQ(error_of(offer("s", {file_entry("ok.md"), file_entry(path)})),
              "'s': the path '" + path + "' is not one inside the skill's folder.");
  }
  // A file without a path, or one that is not an object, reads as having an empty path. The id "x"
  // is invalid too, but the path is checked before it.
  EXPECT_EQ(error_of(parsed(R"({"name": "s", "files": [{"id": "x"}]})")),
            "'s': the path '' is not one inside the skill's folder.");
  EXPECT_EQ(error_of(parsed(R"({"name": "s", "files": [5]})")),
            "'s': the path '' is not one inside the skill's folder.");
}

TEST(SkillListing, ReadsSizesAsWholeNumbersAndLimitsThem) {
  struct Case {
    std::string size_json;  // empty: no size member
    bool accepted;
    std::uint64_t size;
  };
  // Only a non-negative whole number is taken as a size; every other form counts as 0 and is
  // accepted. So 6e6 passes as 0 although its value is above the limit, while 5242881, one more
  // than the limit, is refused.
  const std::vector<Case> cases = {
      {"5242880", true, 5242880},
      {"5242881", false, 0},
      {"0", true, 0},
      {"", true, 0},
      {"-1", true, 0},
      {"-6000000", true, 0},
      {"12.0", true, 0},
      {"1e3", true, 0},
      {"6e6", true, 0},
      {"\"12\"", true, 0},
      {"null", true, 0},
      {"18446744073709551615", false, 0},
      {"18446744073709551616", true, 0},  // beyond 64 bits: not a whole number that is read
  };
  for (const auto& c : cases) {
    // An empty text leaves the member out altogether, which is a different case from null.
    const std::string size_member = c.size_json.empty() ? "" : ", \"size\": " + c.size_json;
    const Json entry =
        parsed(R"({"name": "s", "files": [{"path": "a.md", "id": ")" + kIdA + "\"" + size_member + "}]}");
    auto listing = parse_skill_listing(entry);
    // The outcome must agree before the branches below look at either a size or an error.
    ASSERT_EQ(listing.ok(), c.accepted) << c.size_json;
    if (listing.ok()) {
      EXPECT_EQ(listing->files.at(0).size, c.size) << c.size_json;
    } else {
      // A size over the limit is reported with the same words as a bad id.
      EXPECT_EQ(listing.error(), "'s': 'a.md' could not be read.") << c.size_json;
    }
  }
}

TEST(SkillListing, AcceptsIdsOf64HexDigitsInEitherCaseAndKeepsThemLowerCase) {
  auto upper = parse_skill_listing(offer("s", {file_entry("a.md", std::string(64, 'F'))}));
  ASSERT_TRUE(upper.ok());
  // Ids are compared byte for byte elsewhere, so they are brought to lower case when read.
  EXPECT_EQ(upper->files.at(0).id, std::string(64, 'f'));

  // The last id is 64 characters but 65 bytes, and its final letter is not a hex digit; the one
  // before it is a valid id followed by a line feed.
  for (const std::string& id : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
                                std::string(), kIdA + "\n", std::string(63, 'a') + "\xc3\xa4"}) {
    EXPECT_EQ(error_of(offer("s", {file_entry("a.md", id)})), "'s': 'a.md' could not be read.") << id;
  }
  EXPECT_EQ(error_of(parsed(R"({"name": "s", "files": [{"path": "a.md", "size": 1}]})")),
            "'s': 'a.md' could not be read.");
}

TEST(SkillListing, RefusesPathsThatDifferOnlyInLetterCase) {
  const std::string two = "'s': two of its files have one path.";
  // Paths are compared as wholes after lower-casing, so folder names count as well as file names,
  // and letters outside ASCII are folded too. On a file system that ignores case, such files would
  // overwrite each other.
  EXPECT_EQ(error_of(offer("s", {file_entry("README.md"), file_entry("readme.md")})), two);
  EXPECT_EQ(error_of(offer("s", {file_entry("a/x.md"), file_entry("A/X.MD")})), two);
  EXPECT_EQ(error_of(offer("s", {file_entry("\xc3\x84.md"), file_entry("\xc3\xa4.md")})), two);
  // Full lower-casing: capital sigma at the end of a word becomes final sigma.
  EXPECT_EQ(error_of(offer("s", {file_entry("\xce\x9f\xce\xa3"), file_entry("\xce\xbf\xcf\x82")})), two);
  // Every file is checked before the duplicate test.
  EXPECT_EQ(error_of(offer("s", {file_entry("README.md"), file_entry("readme.md"), file_entry("x", "bad")})),
            "'s': 'x' could not be read.");
}

TEST(SkillListing, RefusesAFolderThatIsAlsoAFileNamingTheDeeperPath) {
  // The message names the file inside the folder, whichever of the two is listed first, and the
  // comparison ignores letter case as the duplicate test does.
  EXPECT_EQ(error_of(offer("s", {file_entry("Docs"), file_entry("docs/a.md")})),
            "'s': 'docs/a.md' is in a folder that is also a file.");
  EXPECT_EQ(error_of(offer("s", {file_entry("a/b/c.md"), file_entry("A/B")})),
            "'s': 'a/b/c.md' is in a folder that is also a file.");
  // The duplicate test comes first.
  EXPECT_EQ(error_of(offer("s", {file_entry("docs"), file_entry("docs/a.md"), file_entry("DOCS")})),
            "'s': two of its files have one path.");
  // A shared prefix that is not a folder is fine.
  EXPECT_TRUE(parse_skill_listing(offer("s", {file_entry("doc"), file_entry("docs/a.md")})).ok());
}

TEST(SkillListing, SortsFilesByTheBytesOfTheirPaths) {
  auto listing =
      parse_skill_listing(offer("s", {file_entry("b.md"), file_entry("SKILL.md"), file_entry("a/x.md"),
                                      file_entry("\xc3\xa9"), file_entry("ab"), file_entry("a.md")}));
  ASSERT_TRUE(listing.ok()) << listing.error();
  std::vector<std::string> paths;
  for (const auto& file : listing->files) paths.push_back(file.path);
  // Byte order puts capitals before small letters, so "SKILL.md" leads. '.' (0x2E) comes before
  // '/' (0x2F), so "a.md" precedes "a/x.md", and "\xc3\xa9" is last because its first byte is
  // above all ASCII.
  EXPECT_EQ(paths, (std::vector<std::string>{"SKILL.md", "a.md", "a/x.md", "ab", "b.md", "\xc3\xa9"}));
}

TEST(SkillListing, IgnoresOtherMembers) {
  // Unknown members appear both beside the name and inside a file entry.
  auto listing = parse_skill_listing(parsed(R"({"extra": [1], "name": "s", "files": [{"path": "a", "id": ")" +
                                            kIdA + R"(", "size": 3, "mode": "x"}], "version": 2})"));
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing->files.size(), 1u);
  EXPECT_EQ(listing->files[0].path, "a");
  EXPECT_EQ(listing->files[0].id, kIdA);
  EXPECT_EQ(listing->files[0].size, 3u);
}

TEST(OfferedSkills, ReadsOnlyTheFirst50Entries) {
  testing::LogCapture log;
  std::vector<Json> offers;
  for (int i = 0; i < 50; ++i) {
    // Entries 0, 10, 20, 30 and 40 have a bad name, which leaves 45 listings and five warnings.
    offers.push_back(i % 10 == 0 ? offer("Bad", {}) : offer("s" + std::to_string(i), {}));
  }
  // This name is invalid as well, so reading past the 50th entry would show in the log and not
  // only in the count.
  offers.push_back(offer("Never", {}));
  offers.push_back(offer("late", {}));
  const auto listings = offered_skills(offers);
  EXPECT_EQ(listings.size(), 45u);
  EXPECT_EQ(listings.front().name, "s1");
  EXPECT_EQ(listings.back().name, "s49");
  EXPECT_EQ(log.events("skill_unreadable").size(), 5u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("Never"), std::string::npos) << line;

  // Drops "late", and the next line puts s50 in the place of "Never". Erasing the first bad entry
  // then moves s50 into the first 50, where four bad ones remain: 50 - 4 = 46.
  offers.resize(51);
  offers[50] = offer("s50", {});
  offers.erase(offers.begin());  // now s1..s49 and s50 are the first 50
  EXPECT_EQ(offered_skills(offers).size(), 46u);
}

TEST(OfferedSkills, KeepsTheFirstReadableOfferOfEachName) {
  testing::LogCapture log;
  // The first "tools" is unreadable and so does not use up the name. The second one is kept, and
  // the last is ignored although it is valid.
  const std::vector<Json> offers = {
      offer("tools", {file_entry("bad/")}),
      offer("tools", {file_entry("first.md")}),
      offer("other", {}),
      offer("tools", {file_entry("second.md")}),
  };
  const auto listings = offered_skills(offers);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].name, "tools");
  ASSERT_EQ(listings[0].files.size(), 1u);
  EXPECT_EQ(listings[0].files[0].path, "first.md");
  EXPECT_EQ(listings[1].name, "other");
}

TEST(OfferedSkills, WarnsAboutAnUnreadableEntryWhenItAppearsNotAtEveryRead) {
  testing::LogCapture log;
  // One good offer, one with a bad path, and one that is not an object and therefore reports an
  // empty name.
  std::vector<Json> offers = {offer("ok", {}), offer("s", {file_entry("a\\b")}), Json(3)};
  EXPECT_EQ(offered_skills(offers).size(), 1u);
  auto warnings = log.events("skill_unreadable");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find(" WARN agent_core::skills: skill_unreadable error="), std::string::npos)
      << warnings[0];
  // The text stops before the backslash, so the test does not depend on how the log writes that
  // character.
  EXPECT_NE(warnings[0].find("the path 'a"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("is not one inside the skill's folder."), std::string::npos);
  EXPECT_NE(warnings[1].find("'': a skill's name starts with"), std::string::npos);

  // The window reads the offers every second: the same entries are not written again.
  EXPECT_EQ(offered_skills(offers).size(), 1u);
  EXPECT_EQ(log.events("skill_unreadable").size(), 2u);

  // A changed entry is written once more; one that went away and comes back is written again.
  offers[1] = offer("s", {file_entry("/abs")});
  offered_skills(offers);
  warnings = log.events("skill_unreadable");
  // Only the changed entry adds a line; the unreadable number is still there as before and stays
  // silent.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[2].find("the path '/abs'"), std::string::npos) << warnings[2];
  // A read without the bad entries makes offered_skills forget them, so the next read reports both
  // again: 3 + 2 = 5.
  offered_skills(std::vector<Json>{offer("ok", {})});
  offered_skills(offers);
  EXPECT_EQ(log.events("skill_unreadable").size(), 5u);
}

TEST(SkillFileByPath, FindsOnlyTheExactPath) {
  // The nested file comes first, so a search by ending or by file name alone would return kIdB.
  auto listing =
      parse_skill_listing(offer("s", {file_entry("docs/SKILL.md", kIdB), file_entry("SKILL.md", kIdA, 9)}));
  ASSERT_TRUE(listing.ok());
  const auto found = skill_file_by_path(*listing, "SKILL.md");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, kIdA);
  EXPECT_EQ(found->size, 9u);
  // The lookup is exact about letter case, although the listing refuses two paths that differ only
  // in it.
  EXPECT_FALSE(skill_file_by_path(*listing, "skill.md").has_value());
  EXPECT_FALSE(skill_file_by_path(*listing, "SKILL").has_value());

  auto nested = parse_skill_listing(offer("s", {file_entry("docs/SKILL.md")}));
  ASSERT_TRUE(nested.ok());
  EXPECT_FALSE(skill_file_by_path(*nested, "SKILL.md").has_value());
}

TEST(ContentMatchesId, ComparesTheLowerCaseDigestExactly) {
  EXPECT_TRUE(content_matches_id("", kEmptyId));
  // The id is not folded here, so callers have to pass it in lower case, as parse_skill_listing
  // keeps it.
  EXPECT_FALSE(content_matches_id("", ascii::to_upper(kEmptyId)));
  EXPECT_FALSE(content_matches_id("x", kEmptyId));
  EXPECT_FALSE(content_matches_id("", kEmptyId.substr(1)));
  EXPECT_TRUE(content_matches_id("abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(SortedFileIds, IgnoresOrderAndSize) {
  // Both lists hold the same three pairs in different orders and with different sizes. Path "a"
  // appears twice, so the ids have to settle the order between those two.
  const std::vector<SyncedFile> one = {{"b", kIdA, 1}, {"a", kIdB, 2}, {"a", kIdA, 3}};
  const std::vector<SyncedFile> two = {{"a", kIdA, 30}, {"b", kIdA, 10}, {"a", kIdB, 20}};
  const auto pairs = sorted_file_ids(one);
  EXPECT_EQ(pairs, sorted_file_ids(two));
  const std::vector<std::pair<std::string, std::string>> expected = {{"a", kIdA}, {"a", kIdB}, {"b", kIdA}};
  EXPECT_EQ(pairs, expected);
  // With one pair missing the results differ, so a removed file counts as a change.
  EXPECT_NE(sorted_file_ids(one), sorted_file_ids({{"a", kIdA, 3}, {"b", kIdA, 1}}));
  EXPECT_TRUE(sorted_file_ids({}).empty());
}

}  // namespace
}  // namespace orvanta::skills
