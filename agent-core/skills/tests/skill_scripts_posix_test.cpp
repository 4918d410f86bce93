/*
 * Follows a skill script's command from text to the program that would be started.
 * split_command_line cuts the command into words, script_program_path takes the first word if it
 * is a path, and resolve_script_program turns such a word into a full path or an error text. The
 * first two are checked with tables of plain strings, the last with real files and links in a
 * temporary folder. A word with a slash is looked for in the skill's folder, any other on a search
 * path that the test supplies itself.
 */
#include "skills/skill_scripts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/host_texts.hpp"
#include "programs/program_resolution.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::skills {

using programs::explain_missing_program;

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Whitespace outside quotes separates words, including the multi-byte kinds, and either quote mark
// protects it. An empty command gives an empty list, while an unclosed quote gives no list at all.
TEST(SplitCommandLine, WordsAndQuotes) {
  struct Case {
    std::string command;
    std::optional<Words> words;
  };
  const std::vector<Case> cases = {
      {"python3 scripts/run.py \"a b\" c", Words{"python3", "scripts/run.py", "a b", "c"}},
      {"a 'b c'", Words{"a", "b c"}},
      {"a \"\" b", Words{"a", "", "b"}},
      {"''", Words{""}},
      {"ab\"c d\"e", Words{"abc de"}},
      {"'it\"s' \"it's\"", Words{"it\"s", "it's"}},
      {"a\\b \"c\\\" d", Words{"a\\b", "c\\", "d"}},
      {"  a \t\n b  ", Words{"a", "b"}},
      {"a\xE3\x80\x80"
       "b\xC2\xA0"
       "c\xE2\x80\xA8"
       "d",
       Words{"a", "b", "c", "d"}},
      {"\xC3\xA9t\xC3\xA9 '\xE2\x80\x83'", Words{"\xC3\xA9t\xC3\xA9", "\xE2\x80\x83"}},
      {"", Words{}},
      {" \t ", Words{}},
      {"python3 \"unclosed", std::nullopt},
      {"'a", std::nullopt},
      {"a'", std::nullopt},
      {"\"a'", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(split_command_line(c.command), c.words) << c.command;
}

TEST(ScriptProgramPath, FirstWordWithASlash) {
  struct Case {
    std::string command;
    std::optional<std::string> path;
  };
  // Every leading './' is dropped, so '././bin/tool' becomes 'bin/tool', but one further in stays.
  // Only the first word counts: python3 has no slash, so its argument is not considered. A command
  // that cannot be split has no path either.
  const std::vector<Case> cases = {
      {"./bin/tool x", "bin/tool"},
      {"././bin/tool", "bin/tool"},
      {"scripts/run.py --fast", "scripts/run.py"},
      {"\"bin/my tool\" x", "bin/my tool"},
      {"bin/./tool", "bin/./tool"},
      {"python3 scripts/run.py", std::nullopt},
      {"bin\\tool", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"\"bin/tool", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(script_program_path(c.command), c.path) << c.command;
}

// Commands a and b name the same file in two spellings and give one entry; those without a path
// add nothing. The result has the form that place_skill_files takes as its set of programs.
TEST(ScriptProgramPath, SetOfAllScripts) {
  const std::vector<SkillScript> scripts = {
      {"a", "./bin/tool x", ""},  {"b", "bin/tool y", ""}, {"c", "python3 run.py", ""},
      {"d", "scripts/go.sh", ""}, {"e", "\"open", ""},
  };
  EXPECT_EQ(script_program_paths(scripts), (std::set<std::string>{"bin/tool", "scripts/go.sh"}));
  EXPECT_TRUE(script_program_paths({}).empty());
}

// The middle of the sentence comes from the host's texts, so the expected message follows the
// platform's wording.
std::string not_a_program(const std::string& word) {
  return "'" + word + "'" + std::string(kHostTexts.not_a_program_file) + word + ".";
}
// The answer for words refused by their text alone, before the disk matters.
std::string not_inside(const std::string& word) {
  return "'" + word + "' is not a path inside the skill's folder.";
}
// Also the answer for a word that ends at a folder, such as 'bin/' or './'.
std::string nothing_at(const std::string& word) {
  return "There is no '" + word + "' in the skill's folder.";
}
// The answer when the word looks fine but a link on its way, or at its end, goes elsewhere.
std::string leads_outside(const std::string& word) {
  return "'" + word + "' leads outside the skill's folder.";
}

// A skill's folder with a program, a script, a plain file and links, beside a folder outside it.
class ScriptProgram : public ::testing::Test {
 protected:
  // The programs are copies of a real binary, so run.py, which has the execute bit but is text,
  // and plain, which is a binary without the bit, each fail for one reason only.
  ScriptProgram() {
    program("skill/bin/tool");
    fs::permissions(dir.write("skill/scripts/run.py", "#!/usr/bin/env python3\nprint(1)\n"), fs::perms(0755));
    // Relies on the bin folder that the first program() call has made, since copy_file creates no
    // folders.
    fs::copy_file("/bin/true", dir.at("skill/bin/plain"));
    fs::permissions(dir.at("skill/bin/plain"), fs::perms(0644));
    program("outside/tool");
    program("path/ontool");
    fs::create_symlink(dir.at("outside/tool"), dir.at("skill/bin/away"));
    fs::create_directory_symlink(dir.at("outside"), dir.at("skill/ext"));
    // A relative target is read from the link's own folder, so this one leads to bin/tool and
    // stays inside.
    fs::create_symlink("tool", dir.at("skill/bin/near"));
    fs::create_directory_symlink(dir.at("skill"), dir.at("skill-link"));
  }

  // Works once for each path: copy_file throws if the target already exists.
  void program(const std::string& relative) {
    fs::create_directories(fs::path(dir.at(relative)).parent_path());
    fs::copy_file("/bin/true", dir.at(relative));
    fs::permissions(dir.at(relative), fs::perms(0755));
  }

  // Resolved paths come back with all links followed, and the temporary folder may itself lie
  // behind one, so the expected path has to be made the same way.
  std::string canonical(const std::string& relative) const {
    return fs::canonical(dir.at(relative)).string();
  }

  // Puts both outcomes into one string so that a table can hold either: a found program gets '='
  // in front, and an error stands as it is.
  std::string resolved(const std::string& folder, const std::string& word) const {
    const Result<std::string> program = resolve_script_program(dir.at(folder), word, search_path);
    return program ? "=" + *program : program.error();
  }

  testing::TempDir dir;
  // Must stay declared after dir, because members are initialized in that order and this one calls
  // dir.at.
  const std::optional<std::string> search_path = dir.at("path");
};

TEST_F(ScriptProgram, WordsWithASlashStayInTheSkillsFolder) {
  struct Case {
    std::string word;
    std::string outcome;
  };
  // '..' is refused even where the path would end inside, as in 'bin/../bin/tool'. The word with
  // backslashes has no part equal to '..' when cut at '/' alone, yet it is refused too, as are a
  // drive letter and a leading slash. Links are judged by where they end: 'bin/near' is accepted,
  // 'bin/away' is not.
  const std::vector<Case> cases = {
      {"./bin/tool", "=" + canonical("skill/bin/tool")},
      {"bin/tool", "=" + canonical("skill/bin/tool")},
      {"bin//./tool", "=" + canonical("skill/bin/tool")},
      {"bin/near", "=" + canonical("skill/bin/tool")},
      {"scripts/run.py", not_a_program("scripts/run.py")},
      {"bin/plain", not_a_program("bin/plain")},
      {"bin/missing", nothing_at("bin/missing")},
      {"bin/", nothing_at("bin/")},
      {"./", nothing_at("./")},
      {"bin/away", leads_outside("bin/away")},
      {"ext/tool", leads_outside("ext/tool")},
      {"../x", not_inside("../x")},
      {"bin/../bin/tool", not_inside("bin/../bin/tool")},
      {"bin\\..\\../outside/tool", not_inside("bin\\..\\../outside/tool")},
      {"C:/x.exe", not_inside("C:/x.exe")},
      {"/bin/true", not_inside("/bin/true")},
      {"//server/share/x", not_inside("//server/share/x")},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved("skill", c.word), c.outcome) << c.word;
}

// Inside is measured from the folder's real place. Compared with the link's own name, every
// resolved program would seem to lie outside.
TEST_F(ScriptProgram, SkillFolderReachedThroughALink) {
  EXPECT_EQ(resolved("skill-link", "bin/tool"), "=" + canonical("skill/bin/tool"));
}

TEST_F(ScriptProgram, MissingSkillFolder) {
  EXPECT_EQ(resolved("gone", "bin/tool"), "The skill's folder is not there.");
  // The path itself is judged first.
  EXPECT_EQ(resolved("gone", "../x"), not_inside("../x"));
}

TEST_F(ScriptProgram, OtherWordsAreLookedUpOnTheSearchPath) {
  // The expected path is the search folder plus the name, not a canonical path as for words with a
  // slash.
  EXPECT_EQ(resolved("skill", "ontool"), "=" + dir.at("path/ontool"));
  // A file in the skill's folder does not count for a word without '/'.
  for (const std::string word : {"tool", "", "bin\\tool"}) {
    // The first check ties the error to the shared explanation, the second pins its wording.
    EXPECT_EQ(resolved("skill", word), explain_missing_program(word, search_path)) << word;
    EXPECT_EQ(resolved("skill", word), "There is no program '" + word + "' on this PC.") << word;
  }
  // Without a search path nothing is found, not even the program that the call above did find.
  const Result<std::string> without_path = resolve_script_program(dir.at("skill"), "ontool", std::nullopt);
  ASSERT_FALSE(without_path.ok());
  EXPECT_EQ(without_path.error(), "There is no program 'ontool' on this PC.");
}

// The file is found and has its execute bit, but it is a script, so the error says that instead of
// claiming that there is no such program.
TEST_F(ScriptProgram, ScriptOnTheSearchPathIsExplained) {
  fs::permissions(dir.write("path/npm", "#!/bin/sh\n"), fs::perms(0755));
  EXPECT_EQ(resolved("skill", "npm"), explain_missing_program("npm", search_path));
  EXPECT_NE(resolved("skill", "npm").find("is a script (npm)"), std::string::npos);
}

}  // namespace
}  // namespace orvanta::skills
