// The program resolution steps with the Windows rules, over an in-memory Windows file system.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/memory_file_probe.hpp"
#include "platform/windows_paths.hpp"
#include "programs/program_resolution_rules.hpp"
#include "programs/tests/resolution_texts.hpp"

namespace orvanta::programs {
namespace {

// Shared by the fixture and the cases, so that both spell the folder alike.
const std::string kApps = "C:\\Users\\u\\AppData\\Local\\Microsoft\\WindowsApps";

// Each folder below is a small scene of its own, and the tests choose scenes by the search path
// they pass. A file added to a scene can change the result of every case that searches that
// folder.
class WindowsResolution : public ::testing::Test {
 protected:
  WindowsResolution() {
    probe.add_file("C:\\a\\git.cmd");
    probe.add_file("C:\\b\\git.exe");
    probe.add_file("C:\\n\\node.exe");
    // Stands beside node.exe to show that a word already ending in .exe is tried as it is before
    // anything is appended.
    probe.add_file("C:\\n\\node.exe.exe");
    // A file without an extension, which must not be taken when "tool" is looked up here.
    probe.add_file("C:\\w\\tool");
    probe.add_file("C:\\w\\tool.com");
    probe.add_file("C:\\w\\tool.exe");
    probe.add_file("C:\\early\\both.com");
    probe.add_file("C:\\late\\both.exe");
    probe.add_file("C:\\t\\tool.bat");
    probe.add_file("C:\\npm\\npm.cmd");
    probe.add_file("C:\\x\\run.bat");
    probe.add_file("C:\\x\\tool.exe");
    probe.add_file("C:\\x\\bare.com");
    probe.add_file("C:\\s\\tool.exe");
    probe.add_file("C:\\s\\sub\\tool.exe");
    probe.add_file("C:\\s\\sub\\tool.cmd");
    probe.add_file("C:\\h1\\x.bat");
    probe.add_file("C:\\h2\\x.cmd");
    probe.add_file("C:\\h3\\y.bat");
    probe.add_file("C:\\h3\\y.cmd");
    probe.add_folder("C:\\h3\\folder.cmd");
    // The byte 0xFF never occurs in valid UTF-8; the explanation must still come out as readable
    // text.
    probe.add_file("C:\\u\\bad\xff.cmd");
    probe.add_app_alias(kApps + "\\python.exe");
    // An alias too needs a runnable extension: python.exe counts, this one does not.
    probe.add_app_alias(kApps + "\\noext");
    probe.add_file("C:\\real\\tool.exe");
    // Names ending in .exe that differ only in what stands behind them: a file, nothing, or a
    // folder reached by a link or a junction. Only the first may count as a program.
    probe.add_symlink("C:\\l\\link.exe", "C:\\real\\tool.exe");
    probe.add_symlink("C:\\l\\broken.exe", "C:\\real\\missing.exe");
    probe.add_symlink("C:\\l\\dirlink.exe", "C:\\real", true);
    probe.add_junction("C:\\l\\junction.exe", "C:\\real");
    probe.add_junction("C:\\j", "C:\\real");
    // A folder with a program's name; a search has to pass it and go on to the next folder.
    probe.add_folder("C:\\l\\tool.exe");
    // Cloud placeholders: reparse points that are no links and cannot be opened while their
    // provider is away.
    probe.add_reparse_point("C:\\c\\cloud.exe", kCloudTag, kCloudProviderNotRunning);
    probe.add_reparse_point("C:\\c\\sync.cmd", kCloudTag, kCloudProviderNotRunning);
  }
  static constexpr std::uint32_t kCloudTag = 0x9000001A;
  static constexpr int kCloudProviderNotRunning = 362;

  // Ties the Windows rules to this fixture's probe, so that a case needs only a word and a search
  // path.
  std::optional<std::string> resolve(const std::string& word, const std::optional<std::string>& search_path) {
    return resolve_program(windows_programs(), probe, word, search_path);
  }
  std::string explain(const std::string& word, const std::optional<std::string>& search_path) {
    return explain_missing_program(windows_programs(), probe, word, search_path);
  }

  // Not const: a test may add files of its own before it asks.
  platform::MemoryFileProbe probe;
};

TEST(WindowsSearchPath, Building) {
  struct Case {
    std::optional<std::string> path_env;
    std::vector<std::string> extra;
    std::string expected;
  };
  // Duplicates are found despite other slashes, a trailing slash or another case of the drive
  // letter ("d:/x/" is "D:\\x"), but folder names that differ in case are both kept. A stray
  // double quote, in the variable or in an extra, leaves the variable as it was with no extra
  // added, not even D:\\z. An extra with a semicolon is put in quotes, and a quoted entry matches
  // the same folder given without them.
  const std::vector<Case> cases = {
      {"C:\\Windows\\System32;", {"C:\\Windows\\System32\\", "D:\\x"}, "C:\\Windows\\System32;;D:\\x"},
      {"C:\\a", {"D:\\x", "d:/x/", "D:\\x"}, "C:\\a;D:\\x"},
      {"C:\\Tools", {"C:\\tools"}, "C:\\Tools;C:\\tools"},
      {"C:\\a;C:\\b\"c", {"D:\\x"}, "C:\\a;C:\\b\"c"},
      {"C:\\a", {"D:\\x\"y", "D:\\z"}, "C:\\a"},
      {std::nullopt, {"D:\\x\"y"}, ""},
      {std::nullopt, {"D:\\x", "D:\\with;semicolon"}, "D:\\x;\"D:\\with;semicolon\""},
      {"\"C:\\a;b\";C:\\c", {"C:\\a;b\\"}, "\"C:\\a;b\";C:\\c"},
      {std::nullopt, {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_search_path(platform::windows_path::flavor(), c.path_env, c.extra), c.expected)
        << c.path_env.value_or("<unset>");
  }
}

TEST(WindowsSearchPath, SearchFoldersKeepOnlyAbsoluteEntries) {
  // Of seven entries three remain. "\\x" lacks a drive and "C:y" depends on the current folder of
  // drive C, so neither is absolute. Quotes keep the semicolon inside "D:\\b;c" and are then
  // removed, and a network share counts as absolute.
  EXPECT_EQ(search_folders(platform::windows_path::flavor(), "bin;;C:\\a;\\x;C:y;\"D:\\b;c\";\\\\srv\\share"),
            (std::vector<std::string>{"C:\\a", "D:\\b;c", "\\\\srv\\share"}));
}

TEST(WindowsCandidates, ExtensionsAreAppendedNeverReplaced) {
  struct Case {
    std::string path;
    std::vector<std::string> expected;
  };
  // The path itself comes first only when it already ends in .exe or .com, in any case.
  // "python3.11" has the extension "11", so only the two appended names are tried; a name that is
  // just ".exe" has no extension at all.
  const std::vector<Case> cases = {
      {"C:\\n\\node.exe", {"C:\\n\\node.exe", "C:\\n\\node.exe.exe", "C:\\n\\node.exe.com"}},
      {"NODE.EXE", {"NODE.EXE", "NODE.EXE.exe", "NODE.EXE.com"}},
      {"tool.Com", {"tool.Com", "tool.Com.exe", "tool.Com.com"}},
      {"python3.11", {"python3.11.exe", "python3.11.com"}},
      {"C:\\bin\\.exe", {"C:\\bin\\.exe.exe", "C:\\bin\\.exe.com"}},
      {"tool.bat", {"tool.bat.exe", "tool.bat.com"}},
  };
  for (const auto& c : cases) EXPECT_EQ(program_candidates(windows_programs(), c.path), c.expected) << c.path;
  // Replacing the extension instead would turn python3.11 into python3.exe, a different program.
  EXPECT_EQ(append_extension("python3.11", "exe"), "python3.11.exe");
  EXPECT_EQ(append_extension("node.exe", "exe"), "node.exe.exe");
}

TEST(WindowsCandidates, HasExtensionIn) {
  const std::vector<std::string_view> runnable = {"exe", "com"};
  struct Case {
    std::string path;
    bool expected;
  };
  // Only the last part of the path counts, so the folder a.exe gives its file "tool" no extension.
  // A trailing backslash is passed over, and a leading dot starts a name, not an extension.
  const std::vector<Case> cases = {
      {"node.exe", true},   {"NODE.EXE", true},   {"C:\\x\\tool.cOm", true},
      {"tool.bat", false},  {".exe", false},      {"tool", false},
      {"tool.exe\\", true}, {"tool.\xff", false}, {"C:\\a.exe\\tool", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_extension_in(platform::windows_path::flavor(), c.path, runnable), c.expected) << c.path;
  }
}

TEST_F(WindowsResolution, RunnableFiles) {
  struct Case {
    std::string path;
    bool expected;
  };
  // The in-memory files match without regard to case. A junction that is itself the last part
  // leads to a folder and fails, but one further up, as in C:\\j\\tool.exe, is simply followed.
  // cloud.exe counts although it cannot be opened.
  const std::vector<Case> cases = {
      {"C:\\b\\git.exe", true},       {"C:\\W\\TOOL.COM", true},      {"C:\\w\\tool", false},
      {"C:\\t\\tool.bat", false},     {kApps + "\\python.exe", true}, {kApps + "\\noext", false},
      {"C:\\l\\link.exe", true},      {"C:\\l\\broken.exe", false},   {"C:\\l\\dirlink.exe", false},
      {"C:\\l\\junction.exe", false}, {"C:\\l\\tool.exe", false},     {"C:\\l\\missing.exe", false},
      {"C:\\j\\tool.exe", true},      {"C:\\c\\cloud.exe", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_runnable_file(windows_programs(), probe, c.path), c.expected) << c.path;
}

TEST_F(WindowsResolution, Resolution) {
  struct Case {
    std::string word;
    std::optional<std::string> search_path;
    std::optional<std::string> expected;
  };
  // The result is the folder joined with the word as typed, not the stored name: "NODE.EXE" gives
  // C:\\n\\NODE.EXE, and "C:/x/tool" keeps its slashes. The order of folders outranks the order of
  // extensions, so both.com wins when its folder comes first and both.exe when the other does.
  const std::vector<Case> cases = {
      // A batch file counts only when no folder holds a program.
      {"git", "C:\\a;C:\\b", "C:\\b\\git.exe"},
      {"node.exe", "C:\\n", "C:\\n\\node.exe"},
      {"NODE.EXE", "C:\\n", "C:\\n\\NODE.EXE"},
      {"node", "C:\\n", "C:\\n\\node.exe"},
      // Within one folder: the word itself, then .exe, then .com; across folders the first one wins.
      {"tool", "C:\\w", "C:\\w\\tool.exe"},
      {"tool.com", "C:\\w", "C:\\w\\tool.com"},
      {"both", "C:\\early;C:\\late", "C:\\early\\both.com"},
      {"both", "bin;;C:\\late;C:\\early", "C:\\late\\both.exe"},
      {"tool.bat", "C:\\t", std::nullopt},
      {"npm", "C:\\npm", std::nullopt},
      {"python", kApps, kApps + "\\python.exe"},
      {"link.exe", "C:\\l", "C:\\l\\link.exe"},
      {"broken.exe", "C:\\l", std::nullopt},
      {"tool.exe", "C:\\l;C:\\x", "C:\\x\\tool.exe"},
      {"tool.exe", "C:\\j", "C:\\j\\tool.exe"},
      {"tool", "C:\\w\\", "C:\\w\\tool.exe"},
      {"cloud", "C:\\c", "C:\\c\\cloud.exe"},
      // Absolute words are tried as they are, with no search path needed.
      {"C:\\x\\tool.exe", std::nullopt, "C:\\x\\tool.exe"},
      {"C:/x/tool", std::nullopt, "C:/x/tool.exe"},
      {"C:\\x\\bare", "C:\\w", "C:\\x\\bare.com"},
      {"C:\\x\\missing", "C:\\x", std::nullopt},
      {"C:\\x\\run.bat", std::nullopt, std::nullopt},
      // Neither absolute nor bare: never found.
      {"sub\\tool.exe", "C:\\s", std::nullopt},
      {".\\tool.exe", "C:\\s", std::nullopt},
      {"C:tool.exe", "C:\\s", std::nullopt},
      {"\\s\\tool.exe", "C:\\s", std::nullopt},
      {"", "C:\\s", std::nullopt},
      // Bare names need a search path.
      {"git", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.word, c.search_path), c.expected)
        << c.word << " on " << c.search_path.value_or("<none>");
  }
}

TEST_F(WindowsResolution, FindProgramOnPathSkipsRelativeEntries) {
  // Added here, not in the fixture, as no other test needs it.
  probe.add_file("C:\\bin\\only.exe");
  EXPECT_EQ(find_program_on_path(windows_programs(), probe, "only", "bin;C:\\bin"), "C:\\bin\\only.exe");
  // Both "C:bin" and "\\bin" could lead to the existing C:\\bin, depending on the current drive
  // and folder, which is why they must find nothing.
  EXPECT_EQ(find_program_on_path(windows_programs(), probe, "only", "bin;C:bin;\\bin"), std::nullopt);
}

TEST_F(WindowsResolution, Explanation) {
  struct Case {
    std::string word;
    std::optional<std::string> search_path;
    std::string expected;
  };
  // The file named is built from the word, so "NPM" is explained by NPM.cmd although npm.cmd is
  // stored. git is a batch file here because only C:\\a is searched; with C:\\b on the path it
  // would resolve. In the last case the bytes EF BF BD, the UTF-8 form of U+FFFD, stand in the
  // file name for the invalid byte.
  const std::vector<Case> cases = {
      {"tool.bat", "C:\\t", batch_text("tool.bat", "tool.bat")},
      {"npm", "C:\\npm", batch_text("npm", "npm.cmd")},
      {"NPM", "C:\\npm", batch_text("NPM", "NPM.cmd")},
      {"C:\\x\\run.bat", std::nullopt, batch_text("C:\\x\\run.bat", "run.bat")},
      {"C:/x/run", std::nullopt, batch_text("C:/x/run", "run.bat")},
      {"C:\\x\\missing", "C:\\x", missing_text("C:\\x\\missing")},
      // The first folder with a hit ends the search; within a folder .cmd comes before .bat.
      {"x", "C:\\h1;C:\\h2", batch_text("x", "x.bat")},
      {"x", "C:\\h2;C:\\h1", batch_text("x", "x.cmd")},
      {"y", "C:\\h3", batch_text("y", "y.cmd")},
      {"folder", "C:\\h3", missing_text("folder")},
      // A batch hit must be a regular file; an entry that merely cannot be opened is not.
      {"sync", "C:\\c", missing_text("sync")},
      {"git", "C:\\a", batch_text("git", "git.cmd")},
      {"sub\\tool", "C:\\s", missing_text("sub\\tool")},
      {".\\tool.exe", "C:\\s", missing_text(".\\tool.exe")},
      {"npm", std::nullopt, missing_text("npm")},
      {"npm", "npm;C:npm", missing_text("npm")},
      {"", "C:\\s", missing_text("")},
      {"bad\xff", "C:\\u", batch_text("bad\xff", "bad\xEF\xBF\xBD.cmd")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explain(c.word, c.search_path), c.expected)
        << c.word << " on " << c.search_path.value_or("<none>");
  }
}

}  // namespace
}  // namespace orvanta::programs
