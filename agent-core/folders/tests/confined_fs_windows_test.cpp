// The folder tools' confinement on real Windows files: paths resolved to the spelling the disk
// keeps, missing parts kept as written, entries opened one folder below the other.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "folders/confined_fs.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {
namespace {

namespace fs = std::filesystem;

TEST(WindowsConfinement, ResolvesToTheDisksSpellingAndKeepsMissingNamesAsWritten) {
  const testing::TempDir dir;
  dir.write("Share\\Docs\\Report.txt", "report");
  const std::string share = platform::canonical_path(dir.at("Share")).value();
  struct Case {
    const char* what;
    std::string path;
    std::string existing;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"another case", share + "\\docs\\REPORT.TXT", share + "\\Docs\\Report.txt", {}},
      {"forward separators", share + "/Docs/Report.txt", share + "\\Docs\\Report.txt", {}},
      {"dot and dot-dot", share + "\\.\\Docs\\..\\Docs", share + "\\Docs", {}},
      {"missing names", share + "\\docs\\new\\sub\\x.txt", share + "\\Docs", {"new", "sub", "x.txt"}},
      // Past a missing name nothing is looked up any more, as on POSIX.
      {"dot-dot after a missing name", share + "\\new\\..\\Docs\\y", share, {"Docs", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<ResolvedPath> resolved = resolve_following_links(c.path);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(resolved->existing, c.existing);
    EXPECT_EQ(resolved->missing, c.missing);
  }
  EXPECT_TRUE(platform::lies_within(resolve_following_links(share + "\\DOCS").value().existing, share));
  EXPECT_FALSE(platform::lies_within(resolve_following_links(share + "\\..").value().existing, share));
}

TEST(WindowsConfinement, OpensFilesAndFoldersOneFolderBelowTheOther) {
  const testing::TempDir dir;
  dir.write("Share\\Docs\\Report.txt", "report");
  const std::string docs = platform::canonical_path(dir.at("Share\\Docs")).value();

  Result<platform::File> file = open_file_no_follow(docs + "\\Report.txt");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->read_up_to(100).value(), "report");
  EXPECT_TRUE(open_folder_no_follow(docs));
  EXPECT_FALSE(open_folder_no_follow(docs + "\\Report.txt"));
  const Result<platform::File> missing = open_file_no_follow(docs + "\\missing.txt");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();

  Result<platform::Folder> made = open_or_make_folders(docs, {"new", "deeper"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::is_directory(platform::path_from_utf8(docs + "\\new\\deeper")));
  EXPECT_TRUE(open_or_make_folders(docs, {"new", "deeper"}));  // folders already there are entered

  // A folder is found by every spelling the system gives it, its short name included.
  std::wstring short_name(MAX_PATH, L'\0');
  const DWORD size = ::GetShortPathNameW(wide_from_utf8(docs).c_str(), short_name.data(),
                                         static_cast<DWORD>(short_name.size()));
  if (size > 0 && size < short_name.size()) {
    short_name.resize(size);
    EXPECT_EQ(resolve_following_links(utf8_from_wide(short_name)).value().existing, docs);
  }
}

}  // namespace
}  // namespace orvanta::folders
