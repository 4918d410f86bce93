#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_posix.hpp"
#include "platform/unique_fd.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// The names in the folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(AtomicFile, WritesANewFileAndLeavesNothingElse) {
  const testing::TempDir dir;
  const auto written = write_file_atomically(dir.at("a.txt"), "hello");
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_FALSE(written->folder_not_flushed);
  EXPECT_EQ(read_file(dir.at("a.txt")), "hello");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(mode_of(dir.at("a.txt")) & 0077, 0u);  // new files are the account's alone by default
}

TEST(AtomicFile, AReplacedFileKeepsItsModeUnlessToldOtherwise) {
  const testing::TempDir dir;
  const std::string path = dir.write("run.sh", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(mode_of(path), 0751u);

  AtomicWriteOptions fixed;
  fixed.new_file_mode = 0600;
  fixed.keep_replaced_mode = false;
  ASSERT_TRUE(write_file_atomically(path, "newer", fixed));
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedAndItsTargetNeverTouched) {
  const testing::TempDir dir;
  const std::string outside = dir.write("outside.txt", "keep me");
  fs::create_symlink(outside, dir.at("link.txt"));
  ASSERT_TRUE(write_file_atomically(dir.at("link.txt"), "new"));
  EXPECT_FALSE(fs::is_symlink(dir.at("link.txt")));
  EXPECT_EQ(read_file(dir.at("link.txt")), "new");
  EXPECT_EQ(read_file(outside), "keep me");
}

TEST(AtomicFile, AFixedTemporaryNameIsClearedFirstAndNeverWrittenThrough) {
  const testing::TempDir dir;
  const std::string outside = dir.write("outside.txt", "keep me");
  fs::create_symlink(outside, dir.at("state.json.part"));
  AtomicWriteOptions options;
  options.temporary_name = "state.json.part";
  ASSERT_TRUE(write_file_atomically(dir.at("state.json"), "{}", options));
  EXPECT_EQ(read_file(dir.at("state.json")), "{}");
  EXPECT_EQ(read_file(outside), "keep me");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.at("state.json.part"))));
}

TEST(AtomicFile, EveryRefusalLeavesTheTargetAsItWasAndNoTemporaryFile) {
  const testing::TempDir dir;
  const std::string path = dir.write("doc.txt", "original");

  const auto refused_content =
      write_file_atomically(path, [](const ContentSink& put) -> Status<FileWriteError> {
        if (auto taken = put("half"); !taken) return taken;
        return fail(FileWriteError{0, "this content cannot be written"});
      });
  ASSERT_FALSE(refused_content);
  EXPECT_EQ(refused_content.error().error_number, 0);
  EXPECT_EQ(refused_content.error().text, "this content cannot be written");

  AtomicWriteOptions checked;
  checked.check = [](File& file) -> Status<FileWriteError> {
    char first = 0;
    EXPECT_EQ(::pread(descriptor_of(file), &first, 1, 0), 1);  // the whole content is there to be read back
    EXPECT_EQ(first, 'n');
    return fail(FileWriteError{EIO, "did not read back"});
  };
  const auto refused_check = write_file_atomically(path, "new", checked);
  ASSERT_FALSE(refused_check);
  EXPECT_EQ(refused_check.error().error_number, EIO);

  fs::create_directory(dir.at("folder"));
  const auto refused_rename = write_file_atomically(dir.at("folder"), "new");
  ASSERT_FALSE(refused_rename);
  EXPECT_NE(refused_rename.error().text.find("(os error "), std::string::npos);

  EXPECT_EQ(read_file(path), "original");
  EXPECT_EQ(names_in(dir.str()), (std::vector<std::string>{"doc.txt", "folder"}));
}

TEST(AtomicFile, AFullDiskLeavesTheOldFileWholeAndNoPart) {
  const testing::TempDir dir;
  const std::string path = dir.write("big.txt", "original");
  // A file-size limit makes writes past it fail (EFBIG) as a full disk would (ENOSPC).
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_file_atomically(path, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().error_number, EFBIG);
  EXPECT_EQ(read_file(path), "original");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"big.txt"});
}

TEST(AtomicFile, WritesInsideAnOpenedFolderAndRefusesAMissingOne) {
  const testing::TempDir dir;
  fs::create_directory(dir.at("sub"));
  UniqueFd folder(::open(dir.at("sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  ASSERT_TRUE(write_file_atomically_at(adopt_folder(std::move(folder)), "x.bin",
                                       [](const ContentSink& put) { return put("1"); }));
  EXPECT_EQ(read_file(dir.at("sub/x.bin")), "1");

  const auto missing = write_file_atomically(dir.at("no/such/file"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error_number, ENOENT);
}

}  // namespace
}  // namespace orvanta::platform
