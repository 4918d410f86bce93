/*
 * Runs the atomic write against real temporary folders and checks both the target's content and
 * the folder's whole listing, so that a forgotten temporary file fails a test as surely as wrong
 * content does. Content is given as text or through a callback that puts it into a sink, and an
 * optional check can still refuse it before the target is replaced. Failures come back as an error
 * number with a text.
 */
#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;

TEST(AtomicFile, WritesANewFileAndLeavesNothingElse) {
  const testing::TempDir dir;
  const auto written = write_file_atomically(dir.at("a.txt"), "hello");
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_FALSE(written->folder_not_flushed);
  EXPECT_EQ(read_file(dir.at("a.txt")), "hello");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"a.txt"});
}

TEST(AtomicFile, ReplacesAFileAndAFixedTemporaryLeftOver) {
  const testing::TempDir dir;
  const std::string path = dir.write("state.json", "old");
  // The leftover is longer than the new "{}", so writing over it without emptying it would leave
  // its tail in the result.
  dir.write("state.json.part", "a leftover of a write that did not finish");
  AtomicWriteOptions options;
  options.temporary_name = "state.json.part";
  ASSERT_TRUE(write_file_atomically(path, "{}", options));
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"state.json"});
}

TEST(AtomicFile, EveryRefusalLeavesTheTargetAsItWasAndNoTemporaryFile) {
  const testing::TempDir dir;
  const std::string path = dir.write("doc.txt", "original");

  // The callback refuses after "half" has been put, so there is partial content to discard. Its
  // own error, number 0 included, must come back unchanged.
  const auto refused_content =
      write_file_atomically(path, [](const ContentSink& put) -> Status<FileWriteError> {
        if (auto taken = put("half"); !taken) return taken;
        return fail(FileWriteError{0, "this content cannot be written"});
      });
  ASSERT_FALSE(refused_content);
  EXPECT_EQ(refused_content.error().error_number, 0);
  EXPECT_EQ(refused_content.error().text, "this content cannot be written");

  AtomicWriteOptions checked;
  // The check gets the written file before it takes the target's place: its first byte is the 'n'
  // of "new", while doc.txt still holds "original".
  checked.check = [](File& file) -> Status<FileWriteError> {
    char first = 0;
    EXPECT_EQ(file.read_at(0, &first, 1).value(), 1u);  // the whole content is there to be read back
    EXPECT_EQ(first, 'n');
    return fail(FileWriteError{file_error::io(), "did not read back"});
  };
  const auto refused_check = write_file_atomically(path, "new", checked);
  ASSERT_FALSE(refused_check);
  EXPECT_EQ(refused_check.error().error_number, file_error::io());

  // A folder at the target lets the content be written but makes the last step, the rename, fail.
  fs::create_directory(path_from_utf8(dir.at("folder")));
  const auto refused_rename = write_file_atomically(dir.at("folder"), "new");
  ASSERT_FALSE(refused_rename);
  EXPECT_NE(refused_rename.error().text.find("(os error "), std::string::npos);

  EXPECT_EQ(read_file(path), "original");
  EXPECT_EQ(names_in(dir.str()), (std::vector<std::string>{"doc.txt", "folder"}));
}

TEST(AtomicFile, WritesInsideAnOpenedFolderAndRefusesAMissingOne) {
  const testing::TempDir dir;
  fs::create_directory(path_from_utf8(dir.at("sub")));
  Result<Folder, int> folder = Folder::open(dir.at("sub"));
  ASSERT_TRUE(folder);
  // The name is given relative to the opened folder, so "x.bin" ends up as sub/x.bin.
  ASSERT_TRUE(write_file_atomically_at(*folder, "x.bin", [](const ContentSink& put) { return put("1"); }));
  EXPECT_EQ(read_file(dir.at("sub/x.bin")), "1");

  const auto missing = write_file_atomically(dir.at("no/such/file"), "x");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(file_error::is_not_found(missing.error().error_number));
}

}  // namespace
}  // namespace orvanta::platform
