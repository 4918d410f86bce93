/*
 * Calls the developer file tool with JSON arguments in a temporary home folder and compares its
 * answers and refusals, mostly as whole texts, so that a changed word in a message fails here. A
 * test lays out its files, makes the calls through the fixture's helpers, which also check whether
 * the call was to succeed, and where files may change reads them back from disk. The tables of
 * cases hold inputs beside the expected text, and the failing case is printed after the
 * comparison.
 */
#include "dev/dev_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/host_error_texts.hpp"
#include "dev/tests/dev_file_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

using json::Json;
namespace fs = std::filesystem;

TEST_F(DevFileTest, ChoosesTheToolByItsExactName) {
  const std::string tail = "' is not a file tool: read, write, edit, glob, grep or list.";
  for (const std::string tool : {"Read", " read", "read ", "delete", ""}) {
    // The tail begins with the closing quote, so the empty name gives "'' is not a file tool...".
    // Case and spaces count: "Read" and " read" are refused and shown as they came.
    EXPECT_EQ(refusal(Json{{"tool", tool}}), "'" + tool + tail);
  }
  // A missing tool, a tool that is no string and arguments that are no object are all answered
  // like the empty name, without an exception.
  EXPECT_EQ(refusal(Json{{"path", "x"}}), "'" + tail);
  EXPECT_EQ(refusal(Json{{"tool", 5}}), "'" + tail);
  EXPECT_EQ(refusal(Json::array({"read"})), "'" + tail);
}

TEST_F(DevFileTest, ReadShowsNumberedLines) {
  home.write("three.txt", "one\r\ntwo\nthree\n");
  home.write("lf.txt", "\n");
  // Only a carriage return right before a line feed belongs to the line's end. The one between a
  // and b stays in the text, so this file has two lines, "a\rb" and an empty one.
  home.write("cr.txt", "a\rb\r\n\r\n");
  home.write("nofeed.txt", "x\ny");
  home.write("empty.txt", "");
  std::string lines2500;
  for (int i = 1; i <= 2500; ++i) lines2500 += "l" + std::to_string(i) + "\n";
  home.write("long.txt", lines2500);
  home.write("wide.txt", std::string(2500, 'w') + "\n");
  home.write("bom.txt", "\xEF\xBB\xBFhi");

  struct Case {
    std::string file;
    Json extra;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"three.txt", Json::object(), "     1\tone\n     2\ttwo\n     3\tthree"},
      {"three.txt", Json{{"offset", 3}}, "     3\tthree"},
      {"three.txt", Json{{"offset", 2}, {"limit", 1}},
       "     2\ttwo\n\u2026[1 more lines: read on with offset 3]"},
      {"three.txt", Json{{"offset", 0}, {"limit", 0}},
       "     1\tone\n\u2026[2 more lines: read on with offset 2]"},
      {"three.txt", Json{{"offset", -2}, {"limit", 2.5}}, "     1\tone\n     2\ttwo\n     3\tthree"},
      {"three.txt", Json{{"offset", "2"}, {"limit", "1"}}, "     1\tone\n     2\ttwo\n     3\tthree"},
      {"lf.txt", Json::object(), "     1\t"},
      {"cr.txt", Json::object(), "     1\ta\rb\n     2\t"},
      {"nofeed.txt", Json::object(), "     1\tx\n     2\ty"},
      {"wide.txt", Json::object(), "     1\t" + std::string(2000, 'w') + "\n\u2026[cut at 2000 characters]"},
      {"bom.txt", Json::object(), "     1\t\xEF\xBB\xBFhi"},
      {"long.txt", Json{{"offset", 2499}}, "  2499\tl2499\n  2500\tl2500"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.file, c.extra), c.shown) << c.file << " " << c.extra;

  // Without a limit 2000 lines are shown, which leaves 500 of the 2500. A limit of 5000 is held to
  // the same 2000, so both answers must be equal.
  const std::string first_2000 = read_text("long.txt");
  EXPECT_EQ(first_2000.substr(0, 13), "     1\tl1\n   ");
  EXPECT_NE(first_2000.find("  2000\tl2000\n\u2026[500 more lines: read on with offset 2001]"),
            std::string::npos);
  EXPECT_EQ(read_text("long.txt", Json{{"limit", 5000}}), first_2000);
  EXPECT_EQ(read_text("empty.txt"), home.at("empty.txt") + " is empty.");
  // The first offset past the end is refused with the line count, so a caller can tell it from an
  // empty file, which gets a sentence of its own.
  EXPECT_EQ(refusal(Json{{"tool", "read"}, {"path", "three.txt"}, {"offset", 4}}),
            home.at("three.txt") + " has 3 lines.");
}

TEST_F(DevFileTest, ReadShowsLongNumbersWhole) {
  std::string many(1000001, '\n');
  home.write("many.txt", many);
  EXPECT_EQ(read_text("many.txt", Json{{"offset", 1000001}}), "1000001\t");
}

// However long the lines, the answer keeps the note that says where to read on.
TEST_F(DevFileTest, ReadKeepsItsNoteWithinTheTextAnswer) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += std::string(1500, static_cast<char>('a' + i % 26)) + "\n";
  home.write("wide.txt", wide);
  const std::string shown = read_text("wide.txt");
  ASSERT_LE(shown.size(), 50000u);
  const std::size_t note = shown.rfind("\n\u2026[");
  ASSERT_NE(note, std::string::npos);
  // 1507 characters a shown line, one line feed between: 33 lines fit with the note.
  EXPECT_EQ(shown.substr(note), "\n\u2026[67 more lines: read on with offset 34]");
  // A shown line is six places of number, a tab and 1500 letters, 1507 in all, so stepping back
  // that far from the note lands on the start of the last line shown. 33 lines with 32 feeds
  // between take 49763 bytes; a 34th would bring them to 51271, past the 50000 allowed.
  EXPECT_EQ(shown.substr(note - 1507, 7), "    33\t");
  EXPECT_EQ(read_text("wide.txt", Json{{"offset", 34}, {"limit", 1}}),
            "    34\t" + std::string(1500, 'h') + "\n\u2026[66 more lines: read on with offset 35]");
}

TEST_F(DevFileTest, ReadRefusesWhatIsNoText) {
  fs::create_directory(home.at("folder"));
  // In UTF-8 the byte E9 opens a character of three bytes, and here nothing follows it, so the
  // text is invalid.
  home.write("latin1.txt", "caf\xE9");
  // The two files differ by one byte, which pins the limit as inclusive: kMaxFileBytes is read,
  // one more is refused.
  const std::string limit(kMaxFileBytes, 'a');
  home.write("limit.txt", limit);
  home.write("over.txt", limit + "a");

  struct Case {
    std::string path;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"", "Give the 'path'."},
      {"  ", "Give the 'path'."},
      {"folder", home.at("folder") + " is a folder: list it."},
      {"latin1.txt", home.at("latin1.txt") + " is not UTF-8 text."},
      {"over.txt", home.at("over.txt") + " is larger than 20 MB."},
      {"missing.txt", home.at("missing.txt") + ": " + testing::no_such_file_text()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(Json{{"tool", "read"}, {"path", c.path}}), c.refusal) << c.path;
  EXPECT_EQ(refusal(Json{{"tool", "read"}}), "Give the 'path'.");
  // The whole file is a single line, so the answer has the note about the cut but none about
  // further lines.
  EXPECT_EQ(read_text("limit.txt", Json{{"limit", 1}}),
            "     1\t" + std::string(2000, 'a') + "\n\u2026[cut at 2000 characters]");
}

TEST_F(DevFileTest, PathsAreShownAsTheyWereBuilt) {
  home.write("src/main.rs", "fn main() {}\n");
  // Spaces around the path are trimmed, but the doubled slash and the closing one stay in the
  // message. Searching backwards from position 0 tests how the text begins; the system's own words
  // after the colon are left open.
  EXPECT_EQ(
      refusal(Json{{"tool", "read"}, {"path", " src//main.rs/ "}}).rfind(home.at("src//main.rs/") + ": ", 0),
      0u);
  EXPECT_EQ(text(Json{{"tool", "write"}, {"path", " src/new.rs "}, {"content", "x"}}),
            "Wrote " + home.at("src/new.rs") + " (1 bytes).");
}

TEST_F(DevFileTest, WriteCreatesFoldersAndReplacesWholeFiles) {
  // The missing folders a and b are made on the way. The answer counts bytes, not characters: h
  // takes one and é two, hence 3.
  EXPECT_EQ(text(Json{{"tool", "write"}, {"path", "a/b/c.txt"}, {"content", "h\u00e9"}}),
            "Wrote " + home.at("a/b/c.txt") + " (3 bytes).");
  EXPECT_EQ(testing::read_file(home.at("a/b/c.txt")), "h\u00e9");
  // An empty string is valid content and leaves a file of 0 bytes, whereas absent content is
  // refused further down.
  EXPECT_EQ(text(Json{{"tool", "write"}, {"path", "a/b/c.txt"}, {"content", ""}}),
            "Wrote " + home.at("a/b/c.txt") + " (0 bytes).");
  EXPECT_EQ(fs::file_size(home.at("a/b/c.txt")), 0u);

  home.write("plain", "file");
  // The refusal names plain, the part of the path that is a file where a folder is needed, and not
  // the full path that was asked for.
  EXPECT_EQ(refusal(Json{{"tool", "write"}, {"path", "plain/x.txt"}, {"content", "x"}}),
            home.at("plain") + ": " + testing::not_a_folder_text());
  for (const Json& content : {Json(nullptr), Json(5), Json::array()}) {
    EXPECT_EQ(refusal(Json{{"tool", "write"}, {"path", "x.txt"}, {"content", content}}),
              "Give the file's whole 'content'.");
  }
  EXPECT_EQ(refusal(Json{{"tool", "write"}, {"path", "x.txt"}}), "Give the file's whole 'content'.");
  EXPECT_EQ(
      refusal(Json{{"tool", "write"}, {"path", "big.txt"}, {"content", std::string(kMaxFileBytes + 1, 'b')}}),
      "At most 20 MB.");
  // The refusal must come before the file is made, or an empty or partial one would be left here.
  EXPECT_FALSE(fs::exists(home.at("big.txt")));
  EXPECT_EQ(refusal(Json{{"tool", "write"}, {"path", " "}, {"content", "x"}}), "Give the 'path'.");
}

TEST_F(DevFileTest, EditReplacesExactText) {
  struct Case {
    std::string before;
    Json args;
    std::string answer;  // with {} for the path
    std::string after;
  };
  // Occurrences are counted without overlap: "aa" is found in "aaa" once, at 0, and the search
  // goes on at 2, so the edit is not ambiguous and gives "b" + "a". Without 'new' the text is
  // deleted. Line ends are matched and written byte for byte, so a "\r\n" can be turned into "\n".
  const std::vector<Case> cases = {
      {"aaa", Json{{"old", "aa"}, {"new", "b"}}, "Replaced 1 time in {}.", "ba"},
      {"aaa", Json{{"old", "aa"}}, "Replaced 1 time in {}.", "a"},
      {"x y x", Json{{"old", "x"}, {"new", "zz"}, {"replace_all", true}}, "Replaced 2 times in {}.",
       "zz y zz"},
      {"f(a)\r\n", Json{{"old", "(a)\r\n"}, {"new", "(b)\n"}}, "Replaced 1 time in {}.", "f(b)\n"},
  };
  for (const Case& c : cases) {
    // The file is written afresh for each case, since the edit before has changed it.
    const std::string path = home.write("e.txt", c.before);
    Json args = c.args;
    args["tool"] = "edit";
    args["path"] = "e.txt";
    std::string expected = c.answer;
    // The path is known only at run time, so it is filled in here; an expected answer without {}
    // would make replace throw.
    expected.replace(expected.find("{}"), 2, path);
    EXPECT_EQ(text(args), expected) << c.args;
    EXPECT_EQ(testing::read_file(path), c.after) << c.args;
  }
}

TEST_F(DevFileTest, EditRefusesBeforeChangingAnything) {
  const std::string path = home.write("e.txt", "x y x");
  struct Case {
    Json args;
    std::string refusal;
  };
  // The arguments are checked before the file is opened: equal 'old' and 'new' give the same
  // refusal even for missing.txt. Matching respects case, so X is not found in "x y x". The string
  // "true" does not switch replace_all on, and the two occurrences are still refused.
  const std::vector<Case> cases = {
      {Json{{"old", ""}, {"new", "a"}}, "Give 'old', the exact text to replace."},
      {Json{{"new", "a"}}, "Give 'old', the exact text to replace."},
      {Json{{"old", 5}}, "Give 'old', the exact text to replace."},
      {Json{{"old", "x"}, {"new", "x"}}, "'old' and 'new' are the same."},
      {Json{{"old", "x"}, {"new", "x"}, {"path", "missing.txt"}}, "'old' and 'new' are the same."},
      {Json{{"old", "q"}},
       "'old' is not in " + path + ": read it again, and give the text exactly (spaces too)."},
      {Json{{"old", "X"}},
       "'old' is not in " + path + ": read it again, and give the text exactly (spaces too)."},
      {Json{{"old", "x"}},
       "'old' is in " + path + " 2 times: give more of the text around it, or replace_all."},
      {Json{{"old", "x"}, {"replace_all", "true"}},
       "'old' is in " + path + " 2 times: give more of the text around it, or replace_all."},
      {Json{{"old", "x"}, {"new", "b"}, {"path", "missing.txt"}},
       home.at("missing.txt") + ": " + testing::no_such_file_text()},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["tool"] = "edit";
    if (!args.contains("path")) args["path"] = "e.txt";
    EXPECT_EQ(refusal(args), c.refusal) << c.args;
  }
  // One look at the end is enough, because the cases share this file and none of them may change
  // it.
  EXPECT_EQ(testing::read_file(path), "x y x");
}

// A short text replaced by a long one everywhere could build a file far larger than the tools
// read: the size is checked before the text is built.
TEST_F(DevFileTest, EditRefusesAResultLargerThanTwentyMegabytes) {
  const std::string path = home.write("small.txt", std::string(1000, 'x'));
  // 1000 occurrences of 21000 bytes make 21000000, just over the limit of 20971520, though the
  // file and the new text are both small.
  EXPECT_EQ(refusal(Json{{"tool", "edit"},
                         {"path", "small.txt"},
                         {"old", "x"},
                         {"new", std::string(21000, 'y')},
                         {"replace_all", true}}),
            "At most 20 MB.");
  EXPECT_EQ(testing::read_file(path), std::string(1000, 'x'));
  // Up to the limit itself it is done.
  const std::string exact = home.write("exact.txt", std::string(kMaxFileBytes - 10, 'a') + "@");
  // One byte goes and ten come: (kMaxFileBytes - 10) + 1 - 1 + 10 is the limit exactly.
  EXPECT_EQ(text(Json{{"tool", "edit"}, {"path", "exact.txt"}, {"old", "@"}, {"new", "0123456789"}}),
            "Replaced 1 time in " + exact + ".");
  EXPECT_EQ(fs::file_size(exact), kMaxFileBytes);
}

TEST_F(DevFileTest, ListShowsFoldersFirstThenNamesWithoutCase) {
  fs::create_directory(home.at("Zeta"));
  fs::create_directory(home.at("alpha"));
  home.write("apple.txt", "12345");
  home.write("Banana", "");
  home.write("b\xC3\x89ta", "x");  // an upper-case É sorts as é
  // Plain byte order would put Zeta before alpha and Banana before apple.txt, so these names show
  // that case is ignored within both groups. Folders carry a slash and no size.
  const std::string expected = home.str() + " (5 entries):\n" +
                               "alpha/\n"
                               "Zeta/\n"
                               "apple.txt  (5 bytes)\n"
                               "Banana  (0 bytes)\n"
                               "b\xC3\x89ta  (1 bytes)";
  // A missing path and a blank one both mean the home folder.
  EXPECT_EQ(text(Json{{"tool", "list"}}), expected);
  EXPECT_EQ(text(Json{{"tool", "list"}, {"path", "  "}}), expected);
  EXPECT_EQ(text(Json{{"tool", "list"}, {"path", "Zeta"}}), home.at("Zeta") + " (0 entries):");
  // A path that leads to a file is answered with the same text as one that leads nowhere.
  EXPECT_EQ(refusal(Json{{"tool", "list"}, {"path", "apple.txt"}}),
            "There is no folder " + home.at("apple.txt") + ".");
  EXPECT_EQ(refusal(Json{{"tool", "list"}, {"path", "nowhere"}}),
            "There is no folder " + home.at("nowhere") + ".");
}

TEST_F(DevFileTest, ListShowsFiveHundredEntries) {
  fs::create_directory(home.at("many"));
  for (int i = 0; i < 501; ++i) {
    char name[16];
    // Three digits with leading zeros make name order the same as number order, so f499 is the
    // 500th entry and f500 the one left out.
    std::snprintf(name, sizeof name, "f%03d", i);
    home.write(std::string("many/") + name, "");
  }
  const std::string listed = text(Json{{"tool", "list"}, {"path", "many"}});
  // The heading counts all 501 entries although 500 are listed; the rest appear as "[1 more]".
  EXPECT_EQ(listed.rfind(home.at("many") + " (501 entries):\nf000  (0 bytes)\n", 0), 0u);
  EXPECT_NE(listed.find("\nf499  (0 bytes)\n\u2026[1 more]"), std::string::npos);
  EXPECT_EQ(listed.find("f500"), std::string::npos);
}

TEST_F(DevFileTest, AStoppedCallEndsItsListingsAndSearches) {
  home.write("a.txt", "x");
  // The flag is raised before the calls, so no second thread is needed, and with one small file in
  // the folder the tools must look at it even when there is hardly any work. The pattern is there
  // for glob and grep.
  stop.store(true);
  for (const std::string tool : {"list", "glob", "grep"}) {
    EXPECT_EQ(refusal(Json{{"tool", tool}, {"pattern", "x"}}), kStoppedText) << tool;
  }
}

}  // namespace
}  // namespace orvanta::dev
