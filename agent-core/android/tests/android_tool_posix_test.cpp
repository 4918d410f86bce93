// The Android tools' cases that are about POSIX itself: symbolic links on the way to a file that is
// sent to a phone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "android/tests/android_tool_fixture.hpp"

namespace orvanta::android {
namespace {

using namespace std::chrono_literals;

// A link in a shared folder to a file outside is refused; a link to another file of the shared
// folder sends that file, under the link's name; an install follows the same rule.
TEST_F(AndroidToolTest, PushAndInstallJudgeLinksByTheFileTheyLeadTo) {
  const std::string shared_file = home.write("shared/report.pdf", "pdf");
  const std::string private_file = home.write("private/secret.txt", "s");
  const std::string key = home.write("private/key.txt", "KEY");
  std::filesystem::create_symlink(private_file, home.path() / "shared" / "link.txt");
  std::filesystem::create_symlink(key, home.path() / "shared" / "key.apk");
  const PushSources shared{false, {home.at("shared")}, {}};
  EXPECT_EQ(failure("android_push", Json{{"file", "shared/link.txt"}}, shared),
            not_shared(home.at("shared/link.txt")));
  EXPECT_EQ(failure("android_install", Json{{"apk", "shared/key.apk"}}, shared),
            not_shared(home.at("shared/key.apk")));
  EXPECT_EQ(runs(), (std::vector<Args>{kDevices, kDevices}));

  std::filesystem::create_symlink(shared_file, home.path() / "shared" / "alias.txt");
  EXPECT_TRUE(call("android_push", Json{{"file", "shared/alias.txt"}}, shared));
  EXPECT_EQ(sent_once({"push"}, "alias.txt", {"/sdcard/Download/"}), "pdf");
}

// A folder on the path swapped for a link to a folder outside, again and again while pushes run:
// each push sends the shared file or fails, never the file outside.
TEST_F(AndroidToolTest, AFolderSwappedForALinkDuringPushesNeverSendsTheFileOutside) {
  home.write("shared/dir/file.txt", "inside");
  home.write("outside/dir/file.txt", "OUTSIDE");
  const PushSources shared{false, {home.at("shared")}, {}};
  const std::string dir = home.at("shared/dir");
  const std::string real = home.at("shared/dir-real");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      std::filesystem::rename(dir, real);
      std::filesystem::create_symlink(home.at("outside/dir"), dir);
      std::this_thread::sleep_for(1ms);
      std::filesystem::remove(dir);
      std::filesystem::rename(real, dir);
      std::this_thread::sleep_for(1ms);
    }
  });
  int pushed = 0;
  for (int i = 0; i < 100; ++i) {
    if (call("android_push", Json{{"file", "shared/dir/file.txt"}}, shared)) ++pushed;
  }
  stop.store(true);
  swapper.join();
  const std::vector<Args> sent = adb.sent();
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(pushed));
  EXPECT_GT(pushed, 0);
  for (const Args& one : sent) EXPECT_EQ(one.at(1), "inside") << one.at(0);
}

}  // namespace
}  // namespace orvanta::android
