// The folder tools next to symbolic links, pipes, permission bits and a memory limit: POSIX
// cases.
#include "folders/folder_tools.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "folders/confined_fs.hpp"
#include "folders/confined_fs_posix.hpp"
#include "folders/folder_tool_parts.hpp"
#include "folders/shared_folder_path.hpp"
#include "folders/tests/folder_tools_fixture.hpp"
#include "platform/path_text.hpp"
#include "testing/limited_child.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {
namespace {

namespace fs = std::filesystem;
using json::Json;
using state::Folder;
using state::Mode;

// Names sort by their bytes, so capitals come first: A, B, a, b, link, sub. The link is listed as
// itself and not followed: its kind is "file" although it points to a folder, and its size is the
// length of the target path stored in it. A folder has a null size.
TEST_F(FolderToolsTest, ListsByNameBytesWithKindsAndSizes) {
  for (const std::string name : {"b", "A", "a", "B"}) root.write("share/" + name, "12345");
  fs::create_directories(share + "/sub");
  link(outside, share + "/link");
  const Json expected = Json::parse(
      R"({"entries":[{"name":"A","kind":"file","size":5},{"name":"B","kind":"file","size":5},)"
      R"({"name":"a","kind":"file","size":5},{"name":"b","kind":"file","size":5},)"
      R"({"name":"link","kind":"file","size":)" +
      std::to_string(outside.size()) + R"(},{"name":"sub","kind":"folder","size":null}],"total":6})");
  EXPECT_EQ(answer("folder_list", Json::object()), expected);
  // Blanks around a path are dropped and "." is the shared folder itself, so this lists the same
  // entries as no path at all.
  EXPECT_EQ(answer("folder_list", Json{{"path", " . "}}), expected);
  EXPECT_EQ(refusal("folder_list", Json{{"path", "A"}}),
            "That is a file, not a folder: read it with folder_read.");
  // The message names the path without its blanks, so the text expected here differs from the
  // argument.
  EXPECT_EQ(refusal("folder_list", Json{{"path", " missing/x "}}), "There is no missing/x in that folder.");
}

// A missing shared folder is reported before the other arguments are judged: the write below gives
// no content and still gets this answer.
TEST_F(FolderToolsTest, AFolderThatIsGoneOrCannotBeListedIsAnError) {
  fs::remove_all(share);
  const std::string gone = "The folder " + share + " is not there now.";
  EXPECT_EQ(refusal("folder_list", Json::object()), gone);
  EXPECT_EQ(refusal("folder_read", Json{{"path", "a.txt"}}), gone);
  EXPECT_EQ(refusal("folder_write", Json{{"path", "a.txt"}}), gone);
  EXPECT_EQ(refusal("folder_find", Json{{"query", "a"}}), gone);
  // With no folder named, the search covers the shared folders together. The only one here is
  // gone, so that is an error and not an empty list.
  EXPECT_EQ(call("folder_find", std::nullopt, Json{{"query", "a"}}).error(), gone);
  // A folder that cannot be listed (only a user who is not root can be kept out of one).
  if (::geteuid() != 0) {
    // The shared folder was removed at the start of this test, so it has to be made again first.
    fs::create_directories(share);
    root.write("share/locked/a.txt", "");
    fs::permissions(share + "/locked", fs::perms::none);
    EXPECT_EQ(refusal("folder_list", Json{{"path", "locked"}}), "Permission denied (os error 13)");
    // Unlike folder_list, a search does not fail at a folder it cannot open: it answers with what
    // it found and sets "incomplete", so an empty list is not taken for a full search.
    EXPECT_EQ(answer("folder_find", Json{{"query", "a"}}), Json::parse(R"({"files":[],"incomplete":true})"));
    // Without its permission bits back, the locked folder could not be emptied and removed when
    // the temporary tree is cleared.
    fs::permissions(share + "/locked", fs::perms::owner_all);
  }
}

// Every way out of a folder that a path or a link can take is refused, for every tool.
TEST_F(FolderToolsTest, NoPathOrLinkLeadsOutOfTheFolder) {
  fs::create_directories(share + "/docs");
  root.write("share/docs/inside.txt", "inside");
  // This sibling's path begins with the very text of the shared folder's path, so comparing paths
  // as plain text would take it for inside. Only a comparison by whole path parts keeps it out.
  fs::create_directories(root.at("share-secret"));
  root.write("share-secret/x.txt", "SIBLING");
  link(outside, share + "/out_dir");
  link(outside + "/secret.txt", share + "/out_file");
  // chain1 leads to chain2, which leads outside, so checking just the first link's target would
  // miss the way out. The relative targets count from the folder that holds the link.
  link("chain2", share + "/chain1");
  link("../outside/secret.txt", share + "/chain2");
  // The targets of these two links do not exist yet. A write that followed them would create them
  // outside, which is why a link with a missing target must be judged too.
  link(outside + "/newdir", share + "/dangling_dir");
  link(outside + "/new.txt", share + "/dangling_file");
  link("../share-secret", share + "/sibling");
  link("docs", share + "/in_link");
  link(share + "/docs/inside.txt", share + "/abs_inside");

  const std::string inside(kInsidePathText);
  // Two refusals are told apart: a path that is absolute or climbs with ".." is refused for its
  // spelling, while a well-formed path that leaves through a link gets kOutside. Links that end
  // inside are followed, even absolute ones, and a backslash separates path parts as a slash does.
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"out_dir/secret.txt", kOutside},
      {"out_file", kOutside},
      {"chain1", kOutside},
      {"sibling/x.txt", kOutside},
      {"../outside/secret.txt", inside},
      {outside + "/secret.txt", inside},
      {"docs/../../outside/secret.txt", inside},
      {"dangling_file", "There is no dangling_file in that folder."},
      {"in_link/inside.txt", "inside"},
      {"abs_inside", "inside"},
      {"docs\\inside.txt", "inside"},
  };
  for (const auto& [path, expected] : reads) {
    const std::string got = read_text(path);
    // An expected text of exactly "inside" (6 bytes) is the file's content. Any other is a
    // refusal, which read_text returns with "error: " in front.
    EXPECT_EQ(got, expected.rfind("inside", 0) == 0 && expected.size() == 6 ? expected : "error: " + expected)
        << path;
  }
  EXPECT_EQ(refusal("folder_list", Json{{"path", "out_dir"}}), kOutside);
  EXPECT_EQ(refusal("folder_list", Json{{"path", "sibling"}}), kOutside);
  // dangling_file is refused as outside here, although reading it above says that there is no such
  // file: for a write, the place the link names is what counts, whether it exists or not.
  for (const std::string path : {"out_dir/new.txt", "dangling_dir/new.txt", "dangling_file", "out_file",
                                 "chain1", "sibling/new.txt", "dangling_dir/a/b/c.txt"}) {
    EXPECT_EQ(refusal("folder_write", Json{{"path", path}, {"content", "x"}}), kOutside) << path;
  }
  // Nothing was made or changed outside.
  EXPECT_FALSE(fs::exists(outside + "/new.txt"));
  EXPECT_FALSE(fs::exists(outside + "/newdir"));
  EXPECT_EQ(testing::read_file(outside + "/secret.txt"), "SECRET");
  // A link inside the folder that stays inside is followed, also for a file not made yet.
  ASSERT_TRUE(call("folder_write", "f1", Json{{"path", "in_link/new.txt"}, {"content", "made"}}));
  // The new file lies in the link's target folder, so the link was followed and not replaced.
  EXPECT_EQ(testing::read_file(share + "/docs/new.txt"), "made");
  // folder_find never goes behind a link.
  const Json found = answer("folder_find", Json{{"query", "*"}});
  // The links at the top of the shared folder match "*" as well, so any path here that does not
  // start with docs/ would be a link that was listed or followed.
  for (const Json& file : found["files"]) {
    const std::string path = file["path"];
    EXPECT_TRUE(path.rfind("docs/", 0) == 0) << path;
  }
}

// A folder swapped for a link while calls run never lets a read or a write reach outside.
TEST_F(FolderToolsTest, AFolderSwappedForALinkMeanwhileLeadsNowhereOutside) {
  root.write("outside/flip/a.txt", "SECRET");
  root.write("share/real/a.txt", "inside");
  std::atomic<bool> done{false};
  // The name "flip" becomes in turn a link to the inner folder, a link to the outer one, and the
  // inner folder itself. A check of the path followed by a separate open by name could therefore
  // see one of them and open another.
  std::thread swapper([&] {
    const std::string flip = share + "/flip";
    while (!done) {
      // Losing a race to the calls below is normal here. The error_code forms keep such a failure
      // from throwing, and an exception that left the thread would end the whole test program.
      std::error_code ignored;
      fs::remove(flip, ignored);
      fs::create_symlink(share + "/real", flip, ignored);
      fs::remove(flip, ignored);
      fs::create_symlink(outside + "/flip", flip, ignored);
      fs::remove(flip, ignored);
      fs::rename(share + "/real", flip, ignored);
      fs::rename(flip, share + "/real", ignored);
    }
  });
  for (int i = 0; i < 3000; ++i) {
    const std::string text = read_text("flip/a.txt");
    // Either "inside" or an error is fine, depending on the moment; only the outer content is
    // ruled out. This must stay an EXPECT: an ASSERT would return from the test with the thread
    // still joinable, and destroying such a thread ends the program.
    EXPECT_NE(text, "SECRET");
    (void)call("folder_write", "f1", Json{{"path", "flip/w.txt"}, {"content", "w"}});
    (void)call("folder_find", std::nullopt, Json{{"query", "a.txt"}});
  }
  done = true;
  // The thread uses the fixture's paths by reference, so it must end before the fixture goes.
  // Joining first also means that nothing changes while the last check looks.
  swapper.join();
  EXPECT_FALSE(fs::exists(outside + "/flip/w.txt"));
}

TEST_F(FolderToolsTest, TheAgentsOwnFilesAreNeverReached) {
  // Own files are refused by where they lie, even though the shared folder contains them and is
  // open for writing.
  folders[0].path = root.str();  // a shared folder that holds the state folder and the entry
  root.write("state/state.json", "{}");
  root.write("state/skills/s/SKILL.md", "x");
  root.write("config/autostart/orvanta-agent.desktop", "[Desktop Entry]");
  link(root.at("state"), root.at("state_link"));
  for (const std::string path :
       {"state/state.json", "state", "state/skills/s/SKILL.md", "state_link/state.json",
        "config/autostart/orvanta-agent.desktop", "state/lock"}) {
    // state/lock does not exist, so only the write is tried: the refusal must also cover names not
    // there yet, or a call could plant a file among the agent's own.
    if (path != "state/lock") {
      EXPECT_EQ(read_text(path), "error: " + kOwn) << path;
    }
    EXPECT_EQ(refusal("folder_write", Json{{"path", path}, {"content", "{}"}}), kOwn) << path;
  }
  EXPECT_EQ(refusal("folder_list", Json{{"path", "state_link"}}), kOwn);
  EXPECT_EQ(testing::read_file(root.at("state/state.json")), "{}");
  EXPECT_FALSE(fs::exists(root.at("state/lock")));
  const Json found = answer("folder_find", Json{{"query", "*"}});
  for (const Json& file : found["files"]) {
    const std::string path = file["path"];
    // The search leaves own files out without an error, so even their names do not show up in an
    // answer.
    EXPECT_EQ(path.find("state/"), std::string::npos) << path;
    EXPECT_EQ(path.find("orvanta-agent.desktop"), std::string::npos) << path;
  }
  // A folder shared inside the state folder reaches nothing at all.
  folders.push_back(Folder{"f2", "Skills", root.at("state/skills"), Mode::Write, ""});
  // Listing such a folder is refused outright, while a search in it succeeds with an empty list.
  EXPECT_EQ(refusal("folder_list", Json::object(), "f2"), kOwn);
  EXPECT_EQ(answer("folder_find", Json{{"query", "*"}}, "f2")["files"], Json::array());
}

TEST_F(FolderToolsTest, AFolderSharedReadOnlyIsNeverWrittenThroughAnother) {
  fs::create_directories(share + "/ro/inner");
  folders.push_back(Folder{"f2", "Read only", share + "/ro", Mode::Read, ""});
  link("ro", share + "/ro_link");
  // The refusal names the read-only folder, not the one the call was made through, so all the
  // writes below get the same text.
  const std::string read_only = share + "/ro is read only: the person did not let Orvanta write there.";
  // The three paths reach the read-only folder directly, through parents that do not exist yet,
  // and through a link, so the rule has to work on the resolved path.
  for (const std::string path : {"ro/x.txt", "ro/inner/new/y.txt", "ro_link/x.txt"}) {
    EXPECT_EQ(refusal("folder_write", Json{{"path", path}, {"content", "x"}}), read_only) << path;
  }
  EXPECT_EQ(refusal("folder_write", Json{{"path", "x.txt"}}, "f2"), read_only);
  EXPECT_FALSE(fs::exists(share + "/ro/x.txt"));
  EXPECT_TRUE(call("folder_write", "f1", Json{{"path", "ok.txt"}, {"content", "x"}}));
  // A folder shared for writing inside a read-only one may be written.
  fs::create_directories(share + "/ro/inner/out");
  // The innermost shared folder decides: this one is open for writing, inside f2, which is read
  // only, inside f1, which is open for writing.
  folders.push_back(Folder{"f3", "Out", share + "/ro/inner/out", Mode::Write, ""});
  EXPECT_TRUE(call("folder_write", "f3", Json{{"path", "z.txt"}, {"content", "x"}}));
  // The same rule answers the question of other tools that take a path of this PC.
  EXPECT_EQ(
      path_in_shared_folders(folders, settings.own_files, share + "/ro/x.txt", FolderAccess::Write).error(),
      read_only);
  // The answer is the path with its links resolved, so ro_link/x.txt comes back as ro/x.txt. The
  // file need not exist: x.txt was never made.
  EXPECT_EQ(
      *path_in_shared_folders(folders, settings.own_files, share + "/ro_link/x.txt", FolderAccess::Read),
      share + "/ro/x.txt");
  EXPECT_EQ(*path_in_shared_folders(folders, settings.own_files, share + "/ro/inner/out/n.txt",
                                    FolderAccess::Write),
            share + "/ro/inner/out/n.txt");
  // The text "-x/a" right after the shared path makes a sibling's name, not a path inside the
  // folder.
  EXPECT_EQ(path_in_shared_folders(folders, settings.own_files, share + "-x/a", FolderAccess::Read).error(),
            "That path is not inside a folder the person shared with Orvanta.");
  // This has to run before the link is made: out_link is still just a missing name inside the
  // shared folder, so the path is allowed. Once the link exists, the same path leads outside and
  // is refused.
  EXPECT_EQ(*path_in_shared_folders(folders, settings.own_files, share + "/out_link/a", FolderAccess::Write),
            share + "/out_link/a");
  link(outside, share + "/out_link");
  EXPECT_EQ(
      path_in_shared_folders(folders, settings.own_files, share + "/out_link/a", FolderAccess::Read).error(),
      "That path is not inside a folder the person shared with Orvanta.");
}

TEST_F(FolderToolsTest, ReadsTextWithItsLimits) {
  // A NUL among the first 8000 bytes marks a file as not text. Index 7999 is the last byte looked
  // at, so bin1 is refused; in bin2 the NUL is at index 8000 and the file is read whole, NUL
  // included.
  std::string nul_at_7999(8000, 'a');
  nul_at_7999[7999] = '\0';
  root.write("share/bin1", nul_at_7999);
  std::string nul_at_8000(8001, 'a');
  nul_at_8000[8000] = '\0';
  root.write("share/bin2", nul_at_8000);
  // The length 4 is needed because the text holds NULs: without it the string would end after "h".
  // The NUL at index 1 is what gets the file refused.
  root.write("share/utf16.txt", std::string("h\0i\0", 4));
  // A lone byte E9 is not valid UTF-8, so it is read as the replacement character U+FFFD and the
  // rest of the text is kept. The byte order mark in the next file is kept as well.
  root.write("share/latin1.txt", "caf\xE9");
  root.write("share/bom.txt", "\xEF\xBB\xBFx");
  root.write("share/long.txt", std::string(50001, 'x'));
  root.write("share/exact.txt", std::string(50000, 'x'));
  // Names with no extension, with only a leading dot or with a bare dot at the end are still read
  // as text.
  for (const std::string name : {"Makefile", ".env", "notes."}) root.write("share/" + name, name);
  const std::string not_text =
      "error: This kind of file cannot be read as text (it reads text, Word, Excel, PDF and pictures).";
  EXPECT_EQ(read_text("bin1"), not_text);
  EXPECT_EQ(read_text("bin2"), nul_at_8000);
  EXPECT_EQ(read_text("utf16.txt"), not_text);
  EXPECT_EQ(read_text("latin1.txt"), "caf\uFFFD");
  EXPECT_EQ(read_text("bom.txt"), "\uFEFFx");
  EXPECT_EQ(read_text("long.txt"), std::string(50000, 'x') + "\n\u2026[truncated at 50000 characters]");
  EXPECT_EQ(read_text("exact.txt"), std::string(50000, 'x'));
  for (const std::string name : {"Makefile", ".env", "notes."}) EXPECT_EQ(read_text(name), name);
  EXPECT_EQ(read_text(""), "error: That is a folder: list it with folder_list.");
  // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
  // here, so a reader that did not look at the kind of file first could hang this test.
  ASSERT_EQ(::mkfifo((share + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_text("pipe"), "error: That is not a regular file, so it cannot be read.");

  const std::string big = share + "/big.txt";
  // 52428800 is 50 * 1024 * 1024, the largest size still read.
  root.write("share/big.txt", std::string(52428800, 'b'));
  // The 33 is the cut mark in characters, not bytes: a line break, the ellipsis and the 31
  // characters in brackets.
  EXPECT_EQ(text::char_count(read_text("big.txt")), 50000 + 33u);
  // Here truncate makes the file longer by one byte, which is enough to cross the limit.
  ASSERT_EQ(::truncate(big.c_str(), 52428801), 0);
  EXPECT_EQ(read_text("big.txt"), "error: That file is larger than 50 MB.");
}

TEST_F(FolderToolsTest, WritesThroughTheAtomicWrite) {
  fs::create_directories(root.at("kept"));
  folders.push_back(Folder{"ro", "RO", root.at("kept"), Mode::Read, ""});
  const std::string read_only =
      root.at("kept") + " is read only: the person did not let Orvanta write there.";
  // Three things are wrong with this call: the folder is read only, the path climbs out and the
  // content is one character too long. The read-only answer comes first.
  EXPECT_EQ(refusal("folder_write", Json{{"path", "../x"}, {"content", std::string(1000001, 'x')}}, "ro"),
            read_only);
  std::string multi;
  // The euro sign takes 3 bytes in UTF-8, so a million of them are 3000000 bytes. That this is
  // accepted shows the limit counts characters; one more "a" makes 1000001 and is refused.
  for (int i = 0; i < 1000000; ++i) multi += "\u20AC";
  EXPECT_EQ(answer("folder_write", Json{{"path", " big.txt"}, {"content", multi}}),
            Json::parse(R"({"written":" big.txt","bytes":3000000})"));
  EXPECT_EQ(refusal("folder_write", Json{{"path", "x.txt"}, {"content", multi + "a"}}),
            "A file written here is at most 1000000 characters.");
  // Missing content counts as empty, so a file of 0 bytes is written, and the missing parent
  // folders are made on the way.
  EXPECT_EQ(answer("folder_write", Json{{"path", "new/sub/file.txt"}}),
            Json::parse(R"({"written":"new/sub/file.txt","bytes":0})"));
  EXPECT_TRUE(fs::is_directory(share + "/new/sub"));
  // These are a blank path, a folder that exists and a path that ends in a slash. The last two
  // rely on new/sub, made by the write above.
  for (const std::string path : {" ", "new", "new/sub/"}) {
    EXPECT_EQ(refusal("folder_write", Json{{"path", path}, {"content", "x"}}),
              "Give the file's path inside the folder, like notes/today.md.")
        << path;
  }
  root.write("share/kept.txt", "old content that is longer");
  // A write that puts a new file in place of the old one would give it fresh permission bits
  // unless it carries them over, so a mode other than the usual default is set here and checked
  // below.
  ASSERT_EQ(::chmod((share + "/kept.txt").c_str(), 0640), 0);
  ASSERT_TRUE(call("folder_write", "f1", Json{{"path", "kept.txt"}, {"content", "new"}}));
  EXPECT_EQ(testing::read_file(share + "/kept.txt"), "new");
  EXPECT_EQ(fs::status(share + "/kept.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(share)) {
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(FolderFindTest, AQuestionMarkInAQueryStandsForItself) {
  root.write("share/a?b", "x");
  root.write("share/axb", "x");
  // Were "?" a wildcard for one character, axb would be found too. The "1:" is the folder's number
  // in the answer, counted from 1.
  EXPECT_EQ(found("a?b"), std::vector<std::string>{"1:a?b"});
}

TEST_F(FolderFindTest, WalksTreesButNotSkippedFoldersOrLinks) {
  root.write("share/deep/er/target.txt", "x");
  root.write("share/node_modules/target.txt", "x");
  root.write("share/a/.git/target.txt", "x");
  root.write("share/__pycache__/target.txt", "x");
  root.write("share/.Trash/target.txt", "x");
  // Skipped folder names are compared with their exact case, so this folder is searched although
  // node_modules is not.
  root.write("share/Node_Modules/target.txt", "x");
  root.write("outside/target.txt", "x");
  link(outside, share + "/linked_dir");
  link(outside + "/target.txt", share + "/linked_target.txt");
  const std::string second = root.at("second");
  root.write("second/target.txt", "x");
  folders.push_back(Folder{"f2", "Second", second, Mode::Read, ""});
  using V = std::vector<std::string>;
  // linked_target.txt would match by its name, but links are left out themselves, not just what
  // lies behind them. Capitals sort before small letters, so Node_Modules comes first.
  EXPECT_EQ(found("target"), (V{"1:Node_Modules/target.txt", "1:deep/er/target.txt", "2:target.txt"}));
  // The number stays 2 when f2 alone is searched: it is the place in the whole list of shared
  // folders, not among those searched.
  EXPECT_EQ(found("target", "f2"), (V{"2:target.txt"}));
  folders.push_back(Folder{"f3", "Gone", root.at("gone"), Mode::Read, ""});
  EXPECT_EQ(call("folder_find", "f3", Json{{"query", "target"}}).error(),
            "The folder " + root.at("gone") + " is not there now.");
}

TEST_F(FolderFindTest, QueriesThatCouldCostWithoutBoundAreRefusedAtOnce) {
  for (int i = 0; i < 2000; ++i) root.write("share/a" + std::to_string(i) + ".txt", "");
  const std::string refused =
      "That query is too long: give at most 1000 characters and at most 32 words or stars.";
  // Words that every name holds but the last: each name is judged against all of them.
  std::string million_words;
  for (int i = 0; i < 1000000; ++i) million_words += "a ";
  million_words += "nowhere";
  std::string thirty_three_stars;
  // These 33 stars take just 66 characters, so the refusal can come only from the count of stars.
  // Dropping the first "a*" leaves the 32 that are allowed.
  for (int i = 0; i < 33; ++i) thirty_three_stars += "a*";
  std::string thirty_three_words;
  // The words a0 to a32 come to 122 characters with their blanks, again far below the length
  // limit. The case with 32 words cuts off "a0 ".
  for (int i = 0; i < 33; ++i) thirty_three_words += "a" + std::to_string(i) + " ";
  struct Case {
    std::string what;
    std::string query;
    bool answered;
  };
  // Each limit is tried on both sides. Twelve million stars are a single run, so it is their
  // length that refuses them. The 1000 characters with blanks around pass because blanks are
  // trimmed before counting, and 901 characters with two long runs of stars count as two stars.
  const std::vector<Case> cases = {
      {"twelve million stars", std::string(12000000, '*'), false},
      {"a million words", million_words, false},
      {"1001 characters", std::string(1001, 'x'), false},
      {"1000 characters and blanks around", "  " + std::string(1000, 'x') + "  ", true},
      {"33 stars", thirty_three_stars, false},
      {"32 stars", thirty_three_stars.substr(2), true},
      {"a run of stars counts once", std::string(500, '*') + "a" + std::string(400, '*'), true},
      {"33 words", thirty_three_words, false},
      {"32 words", thirty_three_words.substr(thirty_three_words.find(' ') + 1), true},
  };
  for (const Case& c : cases) {
    // Each query runs in a child process under limits, so one that used too much would fail its
    // own case by name instead of taking the test program down.
    const std::string end = testing::run_in_limited_child(10, 200, [&] {
      const Result<Json> result = call("folder_find", "f1", Json{{"query", c.query}});
      // An answered query only has to succeed, whatever it finds; a refused one must give the
      // exact message, so that another error does not pass for the refusal.
      return c.answered ? result.ok() : !result && result.error() == refused;
    });
    EXPECT_EQ(end, "passed") << c.what;
  }
}

// The work of judging names has a budget too: reached, the answer keeps what was found and says why
// it stopped.
TEST(ConfinedFs, ResolvesMissingPathsThroughLinksAndOpensWithoutFollowing) {
  testing::TempDir dir;
  // The temporary folder's own path may run through links. Results come back resolved, so the base
  // has to be resolved too or the comparisons below could fail.
  const std::string base = fs::canonical(dir.path()).string();
  fs::create_directories(base + "/real");
  fs::create_symlink(base + "/real", base + "/link");
  fs::create_symlink("real/missing", base + "/dangling");
  const Result<ResolvedPath> missing = resolve_following_links(base + "/link/a/b");
  ASSERT_TRUE(missing);
  // The result splits at the deepest part that exists, with links resolved up to there; the names
  // after it are kept in order as missing.
  EXPECT_EQ(missing->existing, base + "/real");
  EXPECT_EQ(missing->missing, (std::vector<std::string>{"a", "b"}));
  const Result<ResolvedPath> dangling = resolve_following_links(base + "/dangling/c");
  ASSERT_TRUE(dangling);
  // The link's relative target counts from the folder that holds it, and what follows the link is
  // added after the target: dangling/c becomes real/missing/c, though neither part exists.
  EXPECT_EQ(dangling->full(), base + "/real/missing/c");
  // A link to itself would be followed forever, so resolving has to give up with an error.
  fs::create_symlink("loop", base + "/loop");
  EXPECT_EQ(resolve_following_links(base + "/loop/x").error(),
            "Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(open_no_follow(base + "/real", O_RDONLY | O_DIRECTORY));
  EXPECT_FALSE(open_no_follow(base + "/link", O_RDONLY | O_DIRECTORY));
  // The file must really exist, so that the open below fails because of the link and not because
  // of a missing file. There the link is in the middle of the path, a place that O_NOFOLLOW on a
  // plain open does not cover.
  dir.write("real/f.txt", "x");
  EXPECT_FALSE(open_no_follow(base + "/link/f.txt", O_RDONLY));
}

}  // namespace
}  // namespace orvanta::folders
