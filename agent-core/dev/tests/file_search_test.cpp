#include "dev/file_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/tests/host_error_texts.hpp"
#include "dev/dev_file.hpp"
#include "dev/required_literal.hpp"
#include "dev/tests/search_tree_fixture.hpp"
#include "dev/tests/special_entries.hpp"
#include "dev/text_lines.hpp"
#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

using json::Json;
namespace fs = std::filesystem;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(GlobExpression, ReadsThePatternOneCharacterAtATime) {
  struct Case {
    std::string pattern;
    std::string expression;
  };
  const std::vector<Case> cases = {
      {"*.kt", R"(^[^/]*\.kt$)"},
      {"**/*.kt", R"(^(?:.*/)?[^/]*\.kt$)"},
      {"src/**", R"(^src/.*$)"},
      {"src/**/", R"(^src/(?:.*/)?$)"},
      {"a?{b,c{d,e}}", R"(^a[^/](?:b|c(?:d|e))$)"},
      {"a,b}", R"(^a\,b\}$)"},
      {"[x]+(y)", R"(^\[x\]\+\(y\)$)"},
      {"src\\**\\M*.java", R"(^src/(?:.*/)?M[^/]*\.java$)"},
      {"caf\u00e9", "^caf\u00e9$"},
      {"my_file-1 x.txt", R"(^my_file\-1\ x\.txt$)"},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_expression(c.pattern), c.expression) << c.pattern;
}

TEST(CompiledGlob, MatchesWholeRelativePaths) {
  struct Case {
    std::string pattern;
    std::string relative;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.kt", "Main.kt", true},
      {"*.kt", "src/Main.kt", false},
      {"**/*.kt", "Main.kt", true},
      {"**/*.kt", "src/app/Main.kt", true},
      {"*.KT", "main.kt", true},
      {"src/**/Main*.java", "src/Main.java", true},
      {"src/**/Main*.java", "src/a/b/MainTest.java", true},
      {"src/**/Main*.java", "lib/src/Main.java", false},
      {"[ab].txt", "[ab].txt", true},
      {"[ab].txt", "a.txt", false},
      {"src\\*.c", "src/x.c", true},
      {"{a,b}.c", "b.c", true},
      {"{a,b}.c", "c.c", false},
      {"{a,{b,c}}x", "cx", true},
      {"a,b", "a,b", true},
      {"a}", "a}", true},
      {"**", "x/y/z", true},
      {"src/**/", "src/a", false},
      {"?", "\u00e9", true},
      {"?", "ab", false},
      {"x?y", "x/y", false},
      {"*", "line\nbreak", true},
      {"my_file-1 x.txt", "My_File-1 X.TXT", true},
      {"a|b", "a|b", true},
      {"a|b", "a", false},
  };
  for (const Case& c : cases) {
    const Result<CompiledGlob> glob = CompiledGlob::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.relative), c.matches) << c.pattern << " ~ " << c.relative;
  }
  EXPECT_EQ(CompiledGlob::compile("{a,b").error(), "'{a,b' is not a pattern.");
  EXPECT_EQ(CompiledGlob::compile("x\\{").error(), "'x\\{' is not a pattern.");
}

// The search over many lines at once must find exactly the lines that match one by one.
TEST(LineMatcher, ScanFindsTheSameLinesAsEachLineAlone) {
  const std::vector<std::string> patterns = {
      "a",
      "^a",
      "a$",
      "^$",
      "^",
      "$",
      "b\\b",
      "\\bb",
      "a.c",
      "[^x]+$",
      "\\s",
      "a\\nb",
      "\\Aa",
      "c\\z",
      "(?-m)^a",
      "(?m:^a)$",
      "x|^$",
      "\\C",
      "\u00e9",
      "(?i)\u00c9",
      "\\pL+\\d",
      "a|\\n",
      "^\\s*$",
      "c$|^b",
      // Patterns with a literal that every match holds, searched for before the expression.
      "ab",
      "bc$",
      "ca+b",
      "a{2}b",
      "\\x61b",
      "a\\.c",
      "b\r",
      "\u00e9t",
      "^b a",
      "a b\\b",
      "cab|x",
      "[ab]ca",
      "(?:b)ca",
      "a\\$",
  };
  const std::vector<std::string> texts = {
      "",
      "a",
      "a\n",
      "\n",
      "\n\n",
      "abc\nbca\ncab\n",
      "b\na\n\nc",
      "a b\nb a\n",
      "x\n\nyy\n",
      "\u00e9t\u00c9\n9a1\n",
      "  \n\t\nz",
      "a\r\nb\r\n",
      "c\rb\n",
      "a\r\r\nb\r",
      "\r\n\r\n",
      "a$\r\nb\r\n\r",
      "\xFF"
      "a\n",
      "aab\naab\r\nb\rb\r",
      "a.c\na$\nca\ncaab\r\n\r\n",
  };
  for (const std::string& pattern : patterns) {
    for (const bool ignore_case : {false, true}) {
      const Result<LineMatcher> matcher = LineMatcher::compile(pattern, ignore_case);
      ASSERT_TRUE(matcher) << pattern << ": " << matcher.error();
      for (const std::string& text : texts) {
        std::vector<std::pair<std::size_t, std::string>> one_by_one;
        std::size_t number = 5;
        for_each_line(text, [&](std::string_view line) {
          if (matcher->line_matches(line)) one_by_one.emplace_back(number, std::string(line));
          ++number;
        });
        std::vector<std::pair<std::size_t, std::string>> scanned;
        const std::size_t lines = matcher->scan(text, 5, [&](std::size_t n, std::string_view line) {
          scanned.emplace_back(n, std::string(line));
        });
        EXPECT_EQ(scanned, one_by_one) << "/" << pattern << "/ over " << ::testing::PrintToString(text);
        EXPECT_EQ(lines, count_lines(text)) << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(RequiredLiteral, TakesOnlyWhatEveryMatchHolds) {
  struct Case {
    std::string pattern;
    std::string literal;
  };
  const std::vector<Case> cases = {
      {"orvanta_needle", "orvanta_needle"},
      {"fn_[a-z]+_\\d{3}\\(\\w+\\)", "fn_"},
      {"ab*cd", "cd"},
      {"abc?", "ab"},
      {"abc*?", "ab"},
      {"x+yz", "yz"},
      {"a{2}bcd", "bcd"},
      {"ab{2,}c", "a"},
      {"abc{-|x}", ""},  // a brace that starts no count stands for itself: the "|" still counts
      {"abcd{}x|y", ""},
      {"abc{,2}de", ",2}de"},  // "{,2}" is no count either: its brace stands for itself
      {"\\x41bc", "bc"},
      {"\\x{263a}bc", "bc"},
      {"\\p{Greek}xy", "xy"},
      {"\\pLxy", "xy"},
      {"\\0123ab", "ab"},
      {"a\\.b\\(", "a.b("},
      {"[abc]de", "de"},
      {"[]x]yz", "yz"},
      {"[[:alpha:]]kl", "kl"},
      {"(ab|cd)efg", "efg"},
      {"(?:x)yz", "yz"},
      {"caf\u00e9s?", "caf\u00e9"},
      {"\u00e9?x", "x"},
      {"a\\nb", "a"},
      {"^ab$", "ab"},
      {"ab|cd", ""},
      {"(?i)abc", ""},
      {"x(?i)abc", ""},
      {"\\Qab\\E", ""},
      {"a)", ""},
      {"\\d+", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(required_literal(c.pattern, false), c.literal) << c.pattern;
  EXPECT_EQ(required_literal("abc", true), "");
}

TEST(LineMatcher, RefusesWhatTheEngineCannotDo) {
  struct Case {
    std::string pattern;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"(a)\\1", "invalid escape sequence: \\1"},
      {"a(?=b)", "invalid perl operator: (?="},
      {"a(?<!b)", "invalid perl operator: (?<"},
      {"(", "missing ): ("},
      {"(?:\\pL|\\pN|\\pP){300}", "the compiled expression exceeds the size limit of 1048576 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineMatcher::compile(c.pattern, false).error(),
              "'pattern' is not a regular expression: " + c.why);
  }
}

// A small tree: the folders a walk skips, links, and a folder named like a skipped one in
// other letters.

TEST_F(SearchTreeTest, TheWalkSkipsLinksAndToolFoldersAndGoesDepthFirst) {
  const Result<FileWalk> walked = walk();
  ASSERT_TRUE(walked) << walked.error();
  EXPECT_FALSE(walked->limit_reached);
  std::vector<std::string> relatives;
  for (const WalkedFile& file : walked->files) {
    relatives.push_back(file.relative);
    // The path as the host joins it, one component at a time.
    std::string path = root.str();
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = file.relative.find('/', start);
      path = platform::join_path(path, file.relative.substr(start, end - start));
    }
    EXPECT_EQ(file.path, path);
  }
  EXPECT_EQ(std::set<std::string>(relatives.begin(), relatives.end()),
            (std::set<std::string>{"top.txt", "src/main.c", "src/deep/util.c", "Build/kept.txt"}));
  EXPECT_EQ(relatives.front(), "top.txt");  // the folder's own files first
  // src's own file comes right before the files of its folder.
  const auto main_at = std::find(relatives.begin(), relatives.end(), "src/main.c");
  ASSERT_NE(main_at + 1, relatives.end());
  EXPECT_EQ(*(main_at + 1), "src/deep/util.c");

  // The walked folder itself is listed even when its name is a skipped one.
  const Result<FileWalk> in_build = walk(kMaxWalkEntries, root.at(kSkipped));
  ASSERT_TRUE(in_build);
  ASSERT_EQ(in_build->files.size(), 1u);
  EXPECT_EQ(in_build->files[0].relative, "skipped.txt");
}

TEST_F(SearchTreeTest, TheWalkCountsEveryEntryAgainstItsBudget) {
  // Entries read: 8 at the top (top.txt, src, Build, build or dist, .git, node_modules, two links; 6
  // where no links are made), 2 in src, 1 in src/deep, 1 in Build.
  const std::size_t entries = testing::kLinksAreMade ? 12 : 10;
  const Result<FileWalk> whole = walk(entries);
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->limit_reached);
  EXPECT_EQ(whole->files.size(), 4u);
  const Result<FileWalk> cut = walk(entries - 1);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->limit_reached);
  EXPECT_EQ(cut->files.size(), 3u);
  const Result<FileWalk> none = walk(0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->limit_reached);
  EXPECT_TRUE(none->files.empty());
}

// Folders read ahead on the search pool change nothing: the same files in the same order, and
// the budget ends the walk at the same entry.
TEST(WalkReadAhead, FindsTheSameFilesInTheSameOrder) {
  const testing::TempDir root;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int c = 0; c < 3; ++c) {
        root.write("a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c) + "/file",
                   "");
      }
      root.write("a" + std::to_string(a) + "/b" + std::to_string(b) + "/own", "");
    }
    root.write("a" + std::to_string(a) + "/node_modules/m.js", "");
    testing::make_link_where_links_are_made(root.at("a0"), root.at("a" + std::to_string(a) + "/link"));
  }
  // Wider than what a reader takes of a folder at once.
  for (int i = 0; i < 3000; ++i) root.write("wide/w" + std::to_string(i), "");
  const StopFlag stop{false};
  SearchPool pool(4);
  const auto walk = [&](std::size_t budget, ReadAhead ahead) {
    std::vector<std::string> files;
    const Result<bool> stopped = walk_files(
        root.str(), budget, stop, [&](WalkedFile&& file) { files.push_back(file.relative); }, ahead);
    EXPECT_TRUE(stopped);
    if (stopped && *stopped) files.push_back("(budget)");
    return files;
  };
  for (const std::size_t budget :
       {kMaxWalkEntries, std::size_t{3100}, std::size_t{2000}, std::size_t{40}, std::size_t{7}}) {
    const std::vector<std::string> alone = walk(budget, {});
    for (int round = 0; round < 3; ++round) EXPECT_EQ(walk(budget, ReadAhead{&pool, 4}), alone) << budget;
  }
}

TEST_F(SearchTreeTest, AWalkedFolderThatCannotBeListedIsAnError) {
  EXPECT_EQ(walk(kMaxWalkEntries, root.at("top.txt")).error(),
            root.at("top.txt") + ": " + testing::not_a_folder_text());
}

TEST_F(SearchTreeTest, GlobShowsTheNewestFirst) {
  const auto at = [](int seconds) {
    return fs::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::seconds(seconds);
  };
  fs::last_write_time(root.at("top.txt"), at(1));
  fs::last_write_time(root.at("src/main.c"), at(5));
  fs::last_write_time(root.at("src/deep/util.c"), at(5));
  fs::last_write_time(root.at("Build/kept.txt"), at(9));
  EXPECT_EQ(call_text(Json{{"tool", "glob"}, {"pattern", " **/*.{c,TXT} "}}),
            "Under " + root.str() + ":\nBuild/kept.txt\nsrc/deep/util.c\nsrc/main.c\ntop.txt");
  EXPECT_EQ(call_text(Json{{"tool", "glob"}, {"pattern", "*.txt"}}), "Under " + root.str() + ":\ntop.txt");
  EXPECT_EQ(call_text(Json{{"tool", "glob"}, {"pattern", "**"}, {"path", "src"}}),
            "Under " + root.at("src") + ":\ndeep/util.c\nmain.c");
  EXPECT_EQ(call_text(Json{{"tool", "glob"}, {"pattern", "*.rs"}}),
            "No files under " + root.str() + " match *.rs.");
  EXPECT_EQ(call_refusal(Json{{"tool", "glob"}, {"pattern", "  "}}),
            "Give a 'pattern', like **/*.kt or src/**/Main*.java.");
  EXPECT_EQ(call_refusal(Json{{"tool", "glob"}, {"pattern", "{a"}}), "'{a' is not a pattern.");
  EXPECT_EQ(call_refusal(Json{{"tool", "glob"}, {"pattern", "*"}, {"path", "nope"}}),
            "There is no folder " + root.at("nope") + ".");
}

TEST_F(SearchTreeTest, GlobShowsFiveHundredHits) {
  for (int i = 0; i < 501; ++i) root.write("many/f" + std::to_string(1000 + i) + ".log", "");
  const std::string shown = call_text(Json{{"tool", "glob"}, {"pattern", "many/*.log"}});
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 501);
  EXPECT_EQ(shown.substr(shown.rfind('\n')), "\n\u2026[1 more]");
}

TEST_F(SearchTreeTest, GrepFindsMatchingLines) {
  root.write("src/crlf.c", "one\r\ntwo\r\n");
  root.write("src/latin.c", "caf\xE9 beta\n");
  struct Case {
    Json args;
    std::string answer;
  };
  const std::string under = "Under " + root.str() + ":\n";
  const std::vector<Case> cases = {
      {Json{{"pattern", "beta"}, {"glob", "*.c"}},
       under + "src/latin.c:1:caf" + kBad + " beta\nsrc/deep/util.c:2:int beta;"},
      {Json{{"pattern", "^int"}, {"glob", "src/*.c"}}, under + "src/main.c:1:int main() { return 0; }"},
      {Json{{"pattern", "BETA"}, {"glob", "**/kept*"}, {"ignore_case", true}},
       under + "Build/kept.txt:1:beta"},
      {Json{{"pattern", "BETA"}, {"ignore_case", "true"}}, "Nothing under " + root.str() + " matches."},
      {Json{{"pattern", "o$"}, {"glob", "crlf.c"}}, under + "src/crlf.c:2:two"},
      {Json{{"pattern", "n"}, {"glob", "src\\crlf.c"}}, under + "src/crlf.c:1:one"},
      {Json{{"pattern", " "}, {"glob", "main.c"}}, under + "src/main.c:1:int main() { return 0; }"},
      {Json{{"pattern", "zzz"}, {"path", "Build"}}, "Nothing under " + root.at("Build") + " matches."},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["tool"] = "grep";
    EXPECT_EQ(call_text(args), c.answer) << c.args;
  }
  struct Refusal {
    Json args;
    std::string text;
  };
  const std::vector<Refusal> refusals = {
      {Json::object(), "Give a 'pattern', a regular expression."},
      {Json{{"pattern", ""}}, "Give a 'pattern', a regular expression."},
      {Json{{"pattern", 5}}, "Give a 'pattern', a regular expression."},
      {Json{{"pattern", "(x)\\1"}}, "'pattern' is not a regular expression: invalid escape sequence: \\1"},
      {Json{{"pattern", "x"}, {"glob", " {a "}}, "'**/{a' is not a pattern."},
      {Json{{"pattern", "x"}, {"glob", "src/{a"}}, "'src/{a' is not a pattern."},
  };
  for (const Refusal& r : refusals) {
    Json args = r.args;
    args["tool"] = "grep";
    EXPECT_EQ(call_refusal(args), r.text) << r.args;
  }
}

TEST_F(SearchTreeTest, GrepCountsBeyondFiveHundredAndCutsLongLines) {
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += "hit " + std::to_string(i) + "\n";
  root.write("hits/many.txt", lines);
  const std::string many = call_text(Json{{"tool", "grep"}, {"path", "hits"}, {"pattern", "^hit"}});
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 501);
  EXPECT_NE(many.find("\nmany.txt:500:hit 499\n\u2026[100 more matches]"), std::string::npos);

  root.write("wide/line.txt", std::string(999, 'w') + "!\n");
  EXPECT_EQ(call_text(Json{{"tool", "grep"}, {"path", "wide"}, {"pattern", "!"}}),
            "Under " + root.at("wide") + ":\nline.txt:1:" + std::string(300, 'w') +
                "\n\u2026[cut at 300 characters]");
}

TEST_F(SearchTreeTest, GrepReadsLargeFilesInBlocksAndPassesOverTooLargeOnes) {
  std::string numbered;
  for (int i = 1; i <= 100000; ++i) numbered += "line " + std::to_string(i) + "\n";
  numbered += std::string(600000, 'x') + "END";  // one line longer than a block, without a line feed
  root.write("big/numbered.txt", numbered);
  EXPECT_EQ(call_text(Json{{"tool", "grep"}, {"path", "big"}, {"pattern", "^line 9999[89]$|END$"}}),
            "Under " + root.at("big") + ":\nnumbered.txt:99998:line 99998\nnumbered.txt:99999:line 99999\n" +
                "numbered.txt:100001:" + std::string(300, 'x') + "\n\u2026[cut at 300 characters]");

  root.write("limit/exact.txt", std::string(kMaxFileBytes - 4, ' ') + "\nhit");
  root.write("limit/over.txt", std::string(kMaxFileBytes - 3, ' ') + "\nhit");
  testing::make_named_pipe_where_folders_hold_them(
      root.at("limit/pipe"));  // never opened for a read that waits
  EXPECT_EQ(call_text(Json{{"tool", "grep"}, {"path", "limit"}, {"pattern", "hit"}}),
            "Under " + root.at("limit") + ":\nexact.txt:2:hit");
}

TEST_F(SearchTreeTest, AStoppedWalkOrSearchEndsAtOnce) {
  stop.store(true);
  EXPECT_EQ(walk().error(), kStoppedText);
  EXPECT_EQ(call_refusal(Json{{"tool", "glob"}, {"pattern", "*"}}), kStoppedText);
  EXPECT_EQ(call_refusal(Json{{"tool", "grep"}, {"pattern", "beta"}}), kStoppedText);
}

}  // namespace
}  // namespace orvanta::dev
