// File Explorer on a folder: explorer.exe of the Windows folder that SystemRoot names, started
// with the folder as its one argument. A stand-in explorer.exe of ours records its command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/wide_text_windows.hpp"
#include "file_manager.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"
#include "tests/scoped_variable_windows.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;
using testing::ScopedVariable;

// What the stand-in wrote, once it has written it.
std::string recorded_command_line(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(platform::path_from_utf8(path)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);  // written in one go, closed soon after
  return read_file(path);
}

TEST(FileManagerWindows, ExplorerOfTheWindowsFolderGetsTheFolderAsItsOneArgument) {
  TempDir windows_folder;
  std::filesystem::copy_file(platform::path_from_utf8(EXPLORER_STAND_IN),
                             platform::path_from_utf8(windows_folder.at("explorer.exe")));
  const ScopedVariable system_root(L"SystemRoot", wide_from_utf8(windows_folder.str()));
  const std::string explorer = windows_folder.str() + "\\explorer.exe";
  const std::string record = windows_folder.at("explorer-command-line.txt");
  const struct {
    std::string folder;
    std::string argument;
  } cases[] = {
      {"C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Orvanta Agent\\skills\\notes",
       "\"C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Orvanta Agent\\skills\\notes\""},
      {"C:\\skills\\\xe7\x8a\xb6", "C:\\skills\\\xe7\x8a\xb6"},  // no blank: no quotes
      {"C:\\a\tb", "\"C:\\a\tb\""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(platform::path_from_utf8(record));
    ASSERT_TRUE(open_in_file_manager(c.folder)) << c.folder;
    EXPECT_EQ(recorded_command_line(record), "\"" + explorer + "\" " + c.argument);
  }
}

TEST(FileManagerWindows, AnExplorerThatCannotStartIsTheSystemsText) {
  TempDir empty_folder;
  const ScopedVariable system_root(L"SystemRoot", wide_from_utf8(empty_folder.str()));
  const Status<> opened = open_in_file_manager("C:\\");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("(os error 2)"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace orvanta::shell
