// The atomic write's POSIX side: permission bits, symbolic links, a file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;

// Reads with lstat, so a symbolic link would give its own bits and not those of its target. The
// mask drops the file type and keeps the permission, set-id and sticky bits. After a failed lstat
// the zeroed struct gives 0, but the test has already been marked as failed.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(AtomicFile, NewFilesAreTheAccountsAloneByDefault) {
  const testing::TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.at("a.txt"), "hello"));
  // The mask picks the group and other bits: 0600 & 0077 is 0, while 0644 & 0077 would be 044.
  EXPECT_EQ(mode_of(dir.at("a.txt")) & 0077, 0u);
}

TEST(AtomicFile, AReplacedFileKeepsItsModeUnlessToldOtherwise) {
  const testing::TempDir dir;
  const std::string path = dir.write("run.sh", "old");
  // chmod is not subject to the umask, so the file has exactly 0751 before it is replaced.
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

TEST(AtomicFile, AFullDiskLeavesTheOldFileWholeAndNoPart) {
  const testing::TempDir dir;
  const std::string path = dir.write("big.txt", "original");
  // A file-size limit makes writes past it fail (EFBIG) as a full disk would (ENOSPC).
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit
  // return EFBIG.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit goes down, so it can be raised again without privileges. The 4096 bytes
  // written below cross it after 1024.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_file_atomically(path, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  // Checked only now, because a failed ASSERT returns at once and would have left the limit and
  // the ignored signal to later tests.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().error_number, EFBIG);
  EXPECT_EQ(read_file(path), "original");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"big.txt"});
}

}  // namespace
}  // namespace orvanta::platform
