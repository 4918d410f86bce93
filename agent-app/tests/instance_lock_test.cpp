// The instance lock on real files, in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "instance_lock.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::shell {
namespace {

using orvanta::testing::TempDir;

bool is_folder(const std::string& path) {
  return std::filesystem::is_directory(platform::path_from_utf8(path));
}

TEST(InstanceLock, IsTakenOnceAndMadeWithItsFolders) {
  TempDir place;
  // Folder names of every kind of UTF-8 text: the state folder lies in the account's profile,
  // whose name may be anything.
  for (const std::string relative : {"a/b/state", "Zoë/Orvanta Agent", "状態/フォルダ", "𝄞 music/state"}) {
    const std::string state = place.at(relative);
    LockOutcome first = acquire_instance_lock(state);
    ASSERT_TRUE(std::holds_alternative<InstanceLock>(first)) << relative;
    EXPECT_TRUE(is_folder(state)) << relative;
    EXPECT_TRUE(std::filesystem::exists(platform::path_from_utf8(state + "/lock"))) << relative;
    // The lock belongs to the open file: a second open in this process is refused like another
    // process's would be.
    EXPECT_TRUE(std::holds_alternative<LockHeldElsewhere>(acquire_instance_lock(state))) << relative;
    first = LockHeldElsewhere{};
    EXPECT_TRUE(std::holds_alternative<InstanceLock>(acquire_instance_lock(state))) << relative;
  }
}

TEST(InstanceLock, AFileOnTheWayIsAFailureNotAnotherInstance) {
  TempDir place;
  const std::string file = place.write("not-a-folder", "x");
  const LockOutcome outcome = acquire_instance_lock(file + "/state");
  const auto* failure = std::get_if<LockFailure>(&outcome);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->error.starts_with("The state folder " + file + "/state could not be made: "))
      << failure->error;
  EXPECT_NE(failure->error.find("(os error "), std::string::npos) << failure->error;
}

}  // namespace
}  // namespace orvanta::shell
