/*
 * These tests fix how a path typed for use inside a folder is split into names, and which names
 * count as Windows devices. The splitting is purely textual and takes the rule set as an argument,
 * so both the POSIX and the Windows behaviour are checked on either system. Results are flattened
 * to one string, names or error alike, so that a table of text pairs can hold them.
 */
#include "folders/folder_path_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta::folders {
namespace {

const std::string kInside(kInsidePathText);

// The brackets keep the name boundaries visible: "a//b/./c/" gives "[a][b][c]". An empty list,
// meaning the folder itself, gives "", which no error can be mistaken for.
std::string joined(const Result<std::vector<std::string>>& names) {
  if (!names) return "error: " + names.error();
  std::string out;
  for (const std::string& name : *names) out += "[" + name + "]";
  return out;
}

TEST(FolderPathRules, SplitsAtBothSeparatorsAndRefusesWhatLeavesTheFolder) {
  struct Case {
    std::string path;
    std::string names;  // or "error: ..."
  };
  // These hold under both rule sets, drive letters and backslashes included. Any ".." part is
  // refused even where the path would stay inside, as in "a/../b", while "..." and "..a" are
  // ordinary names. The NUL case passes its length, since a plain literal would end at "a".
  const std::vector<Case> cases = {
      {"", ""},
      {"  ", ""},
      {".", ""},
      {"reports\\q3", "[reports][q3]"},
      {" reports/q3 ", "[reports][q3]"},
      {"a//b/./c/", "[a][b][c]"},
      {"../x", "error: " + kInside},
      {"a/../b", "error: " + kInside},
      {"a/..", "error: " + kInside},
      {"\\x", "error: " + kInside},
      {"/etc/passwd", "error: " + kInside},
      {"\\\\server\\share\\x", "error: " + kInside},
      {"C:\\x", "error: " + kInside},
      {"C:x", "error: " + kInside},
      {"c:", "error: " + kInside},
      {"...", "[...]"},
      {"..a", "[..a]"},
      {std::string("a\0b", 3), "error: A path inside a folder holds no NUL character."},
  };
  for (const PathRules rules : {PathRules::Posix, PathRules::Windows}) {
    for (const Case& c : cases) EXPECT_EQ(joined(split_folder_path(c.path, rules)), c.names) << c.path;
  }
  // A colon later in a path is a plain name on POSIX, a stream on Windows.
  EXPECT_EQ(joined(split_folder_path("notes/a:b.txt", PathRules::Posix)), "[notes][a:b.txt]");
  EXPECT_EQ(
      joined(split_folder_path("notes/a.txt:secret", PathRules::Windows)),
      "error: 'a.txt:secret' holds a ':', which would name a stream of a file: give a plain path inside the "
      "folder.");
  EXPECT_EQ(joined(split_folder_path("a/NUL.txt", PathRules::Posix)), "[a][NUL.txt]");
  EXPECT_EQ(joined(split_folder_path("a/NUL.txt", PathRules::Windows)),
            "error: 'NUL.txt' names a device on Windows, not a file: choose another name.");
}

TEST(WindowsDeviceNames, WhateverTheirCaseExtensionOrTrailingPoints) {
  // The part before the first point decides, with trailing spaces dropped: "con.tar.gz" and "LPT2
  // .log" are both devices. The superscript digits U+00B9 and U+00B3 count as port numbers too.
  for (const std::string name :
       {"CON",  "con",     "PRN",       "aux",     "NuL",       "COM0",         "com9",
        "LPT1", "lpt9",    "CONIN$",    "conout$", "NUL.txt",   "con.tar.gz",   "CON ",
        "nul.", "COM1...", "LPT2 .log", "AUX  ",   "COM\u00B9", "lpt\u00B3.txt"}) {
    EXPECT_TRUE(is_windows_device_name(name)) << name;
  }
  // Near misses: "COM10" has two digits, "COM" none, "a.CON" has the device name only as its
  // extension, and U+00B4 is an accent and no digit.
  for (const std::string name : {"CONS", "NULL", "COM", "COM10", "LPT", "xCON", "CON_x", "CONIN", "COMA",
                                 "a.CON", "console.log", "LPT\u00B4"}) {
    EXPECT_FALSE(is_windows_device_name(name)) << name;
  }
}

}  // namespace
}  // namespace orvanta::folders
