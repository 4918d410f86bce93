// The Android tools' rules for this PC's files where symbolic links come in: a pulled file never
// takes over a link's name, and a push follows links to the file they lead to.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "android/pulled_files.hpp"
#include "android/push_source.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::android {
namespace {

namespace fs = std::filesystem;

TEST(PulledFile, NeverTakesTheNameOfALinkThatLeadsNowhere) {
  testing::TempDir home;
  const std::string folder = home.at("Downloads/Orvanta");
  home.write("Downloads/Orvanta/a.jpg", "1");
  fs::create_symlink(home.at("elsewhere"), folder + "/a (2).jpg");  // dangling
  fs::create_directory(folder + "/a (3).jpg");
  Result<PulledFile> pulled = PulledFile::reserve(home.str(), "a.jpg");
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->path(), folder + "/a (4).jpg");
  EXPECT_FALSE(fs::exists(home.at("elsewhere")));
}

TEST(PushSource, LinksAreFollowedToTheFileTheyLeadTo) {
  testing::TempDir root;
  const std::string shared = root.at("srv/a");
  const std::string inside = root.write("srv/a/deep/f.txt", "x");
  const std::string outside = root.write("home/secret.txt", "x");
  fs::create_symlink(outside, root.at("srv/a/link.txt"));
  fs::create_symlink(root.at("srv/a"), root.at("shortcut"));
  const PushSources sources{false, {root.at("missing"), root.at("shortcut")}, {}};
  const auto sends = [](const Result<std::string>& checked) {
    return checked ? std::optional<std::string>(*checked) : std::nullopt;
  };
  // A shared folder named by a link shares the folder it leads to.
  EXPECT_EQ(sends(check_push_source(inside, sources)), inside);
  EXPECT_EQ(sends(check_push_source(root.at("shortcut/deep/f.txt"), sources)), inside);
  // A link in a shared folder to a file outside sends nothing, but with developer access the file.
  EXPECT_EQ(sends(check_push_source(root.at("srv/a/link.txt"), sources)), std::nullopt);
  EXPECT_EQ(sends(check_push_source(root.at("srv/a/link.txt"), PushSources{true, {}, {}})), outside);
  EXPECT_EQ(sends(check_push_source(outside, sources)), std::nullopt);
}

}  // namespace
}  // namespace orvanta::android
