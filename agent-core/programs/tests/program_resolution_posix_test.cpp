// Program resolution on this host: the POSIX rules over real files.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "programs/program_resolution.hpp"
#include "programs/tests/resolution_texts.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::programs {
namespace {

namespace fs = std::filesystem;

// The tests compare the whole sentence, so a change of wording in the program must be made here
// too. `word` is what was asked for, even an absolute path, while `file` is the bare name of the
// file that was found.
std::string script_text(const std::string& word, const std::string& file) {
  return "'" + word + "' is a script (" + file +
         "), which runs through another program: Orvanta Agent never starts a shell. Choose the program it "
         "starts instead (like node for npm).";
}

// Runs the test body with the working folder set to `folder`, and puts the old one back.
class WorkingFolder {
 public:
  // The old folder is read in the initializer list, before the body changes it; read afterwards,
  // it would be the new one and nothing would be put back.
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  // Runs on every way out of the scope, so a test that leaves early does not pass its working
  // folder on to the next one. The working folder belongs to the whole process, not to one thread.
  ~WorkingFolder() { fs::current_path(previous_); }
  // A copy would set the folder back a second time, at a moment of its own.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

// Each test gets a fresh fixture and so builds this tree anew; what one test adds or removes is
// not seen by another.
class PosixResolution : public ::testing::Test {
 protected:
  PosixResolution() {
    program("one/tool");
    program("two/tool");
    program("two/only");
    // The same name is a script in the first folder and a program in the second, to show that the
    // search goes on past the script.
    script("one/npm");
    program("two/npm");
    script("one/script");
    fs::create_symlink(dir.at("one/tool"), dir.at("one/linked"));
    fs::create_symlink(dir.at("one/script"), dir.at("one/linked-script"));
    // The target is never created, so this link leads nowhere.
    fs::create_symlink(dir.at("one/missing"), dir.at("one/broken"));
    fs::create_directories(dir.at("one/folder"));
    // The same bytes as a real program but mode 0644: the missing execute bits are all that sets
    // it apart from tool.
    fs::copy_file("/bin/true", dir.at("one/plain"));
    fs::permissions(dir.at("one/plain"), fs::perms(0644));
    fs::create_directories(dir.at("one/sub"));
    // With `one` as a search folder, the word "sub/tool" would lead here if words with a slash
    // were joined to it.
    program("one/sub/tool");
  }

  // Copies a real executable, since a text file would count as a script. copy_file throws when the
  // target exists, so a name can be placed only once until it is removed.
  void program(const std::string& relative) {
    fs::create_directories(fs::path(dir.at(relative)).parent_path());
    fs::copy_file("/bin/true", dir.at(relative));
    fs::permissions(dir.at(relative), fs::perms(0755));
  }
  // Gets the same 0755 as a program, so the mode cannot tell the two apart; only the content can.
  void script(const std::string& relative) {
    fs::permissions(dir.write(relative, "#!/bin/sh\nexit 0\n"), fs::perms(0755));
  }

  // Must stay declared before `one` and `two`: members are initialized in order of declaration,
  // and both are built from it.
  testing::TempDir dir;
  const std::string one = dir.at("one");
  const std::string two = dir.at("two");
};

TEST_F(PosixResolution, RunnableFiles) {
  struct Case {
    std::string name;
    bool expected;
  };
  // Links are judged by what they lead to: linked counts, linked-script and broken do not.
  const std::vector<Case> cases = {
      {"one/tool", true},    {"one/linked", true},  {"one/script", false}, {"one/linked-script", false},
      {"one/broken", false}, {"one/folder", false}, {"one/plain", false},  {"one/missing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_runnable_file(dir.at(c.name)), c.expected) << c.name;
}

TEST_F(PosixResolution, Resolution) {
  const std::string path = one + ":" + two;
  struct Case {
    std::string word;
    std::optional<std::string> search_path;
    std::optional<std::string> expected;
  };
  // An unset search path finds no bare word. A folder given with a trailing slash yields one +
  // "/tool", without a doubled slash.
  const std::vector<Case> cases = {
      {"tool", path, one + "/tool"},
      {"tool", two + ":" + one, two + "/tool"},
      {"only", path, two + "/only"},
      // A script in an earlier folder does not hide the program in a later one.
      {"npm", path, two + "/npm"},
      // Links are followed, and the path is given as it was built.
      {"linked", path, one + "/linked"},
      {"script", path, std::nullopt},
      {"broken", path, std::nullopt},
      {"folder", path, std::nullopt},
      {"plain", path, std::nullopt},
      {"tool", one + "/:" + two, one + "/tool"},
      {"tool", std::nullopt, std::nullopt},
      // Absolute words are tried as they are.
      {one + "/tool", std::nullopt, one + "/tool"},
      {one + "/linked", two, one + "/linked"},
      {one + "/script", path, std::nullopt},
      {one + "/missing", path, std::nullopt},
      {"", path, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_program(c.word, c.search_path), c.expected) << c.word;
  }
}

TEST_F(PosixResolution, RelativeWordsAndRelativeEntriesAreNeverUsed) {
  const WorkingFolder here(dir.path());
  // "one" and "one/sub" exist relative to the working folder, and hold tool.
  EXPECT_EQ(resolve_program("tool", "one:two"), std::nullopt);
  // The entries are an empty one, ".", "one/sub" and the absolute `two`. one/sub/tool does exist
  // below the working folder, so the answer from `two` proves that the relative entry was passed
  // over.
  EXPECT_EQ(resolve_program("tool", ":.:one/sub:" + two), two + "/tool");
  for (const std::string& word :
       std::vector<std::string>{"one/tool", "./one/tool", "sub/tool", "one/sub/tool"}) {
    // Each of these words would hit a real file if joined to one of the two folders, such as
    // "sub/tool" below `one`; a slash in a word that is not absolute rules it out before any
    // search.
    EXPECT_EQ(resolve_program(word, dir.str() + ":" + one), std::nullopt) << word;
    EXPECT_EQ(explain_missing_program(word, dir.str() + ":" + one), missing_text(word)) << word;
  }
}

TEST_F(PosixResolution, Explanation) {
  const std::string path = one + ":" + two;
  struct Case {
    std::string word;
    std::optional<std::string> search_path;
    std::string expected;
  };
  // The file named is the link itself, linked-script, not the script it leads to. An absolute word
  // is explained without a search path, while the bare "script" without one is just missing.
  const std::vector<Case> cases = {
      {"script", path, script_text("script", "script")},
      {"linked-script", path, script_text("linked-script", "linked-script")},
      {one + "/script", std::nullopt, script_text(one + "/script", "script")},
      {"script", std::nullopt, missing_text("script")},
      {"plain", path, missing_text("plain")},
      {"broken", path, missing_text("broken")},
      {"folder", path, missing_text("folder")},
      {"nothing", path, missing_text("nothing")},
      {one + "/nothing", path, missing_text(one + "/nothing")},
  };
  for (const auto& c : cases) EXPECT_EQ(explain_missing_program(c.word, c.search_path), c.expected) << c.word;
}

// The same question is asked before the file exists, while it does and after its removal; a
// remembered answer, found or not found, would fail one of the steps.
TEST_F(PosixResolution, ASeenProgramIsNotCached) {
  EXPECT_EQ(resolve_program("later", one), std::nullopt);
  program("one/later");
  EXPECT_EQ(resolve_program("later", one), one + "/later");
  fs::remove(dir.at("one/later"));
  EXPECT_EQ(resolve_program("later", one), std::nullopt);
}

TEST(PosixSearchPath, Building) {
  struct Case {
    std::optional<std::string> path_env;
    std::vector<std::string> extra;
    std::string expected;
  };
  // In the first case "/usr/bin/" is dropped as already present, the empty last entry stays (hence
  // "::"), and the spelling with "//" is a duplicate. An extra with a colon cannot be written as
  // one entry, and then no extra is added, not even /opt/c. An empty variable still counts as one
  // empty entry, giving ":/opt/a"; an unset one gives no leading colon.
  const std::vector<Case> cases = {
      {"/usr/bin:/bin:",
       {"/usr/bin/", "/opt/sdk/platform-tools", "/opt/sdk//platform-tools"},
       "/usr/bin:/bin::/opt/sdk/platform-tools"},
      {"/usr/bin", {"/Usr/bin"}, "/usr/bin:/Usr/bin"},
      {"/usr/bin", {"/opt/a:b", "/opt/c"}, "/usr/bin"},
      {std::nullopt, {"/opt/a", "/opt/b"}, "/opt/a:/opt/b"},
      {std::nullopt, {"/opt/a:b"}, ""},
      {"", {"/opt/a"}, ":/opt/a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_search_path(c.path_env, c.extra), c.expected) << c.path_env.value_or("<unset>");
  }
}

}  // namespace
}  // namespace orvanta::programs
