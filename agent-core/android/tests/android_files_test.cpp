// The pieces of the Android tools that touch this PC's files and pictures: reserving names for
// pulled files, which files a push may send, and phone pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "android/phone_picture.hpp"
#include "android/pulled_files.hpp"
#include "android/push_source.hpp"
#include "android/tests/helper/png_writer.hpp"
#include "base/digest.hpp"
#include "images/picture.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "state/state.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::android {
namespace {

namespace fs = std::filesystem;
using testing::png_of;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(platform::path_from_utf8(folder))) {
    names.push_back(platform::utf8_from_path(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The download folder of `home`, and a name in it, as the host writes paths.
std::string downloads(const testing::TempDir& home, const std::string& name = "") {
  const std::string folder = platform::join_path(platform::join_path(home.str(), "Downloads"), "Orvanta");
  return name.empty() ? folder : platform::join_path(folder, name);
}

std::string parent_of(const std::string& path) {
  return platform::utf8_from_path(platform::path_from_utf8(path).parent_path());
}

TEST(PulledFile, ReservesAFreeNameUntilItIsKeptOrDropped) {
  testing::TempDir home;
  const std::string folder = downloads(home);
  {
    Result<PulledFile> first = PulledFile::reserve(home.str(), "notes.txt");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->path(), downloads(home, "notes.txt"));
    EXPECT_EQ(parent_of(first->temporary()), folder);
    EXPECT_FALSE(first->temporary_is_file());

    // While the first is reserved, a second pull of that name gets the next one.
    Result<PulledFile> second = PulledFile::reserve(home.str(), "notes.txt");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->path(), downloads(home, "notes (2).txt"));
    EXPECT_NE(second->temporary(), first->temporary());

    std::ofstream(platform::path_from_utf8(first->temporary())) << "content";
    EXPECT_TRUE(first->temporary_is_file());
    ASSERT_TRUE(first->keep());
    fs::create_directory(
        platform::path_from_utf8(second->temporary()));  // adb makes a folder for a phone folder
    EXPECT_FALSE(second->temporary_is_file());
    EXPECT_EQ(names_in(folder).size(), 3u);  // the kept file, the second name and its temporary
  }
  // The kept file stays; the dropped reservation and its temporary are gone.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(testing::read_file(downloads(home, "notes.txt")), "content");

  // Dropped before adb wrote anything: nothing is left either.
  { ASSERT_TRUE(PulledFile::reserve(home.str(), "x")); }
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"notes.txt"});
}

TEST(PulledFile, NeverTakesAnExistingName) {
  testing::TempDir home;
  const std::string folder = downloads(home);
  home.write("Downloads/Orvanta/a.jpg", "1");
  fs::create_directory(platform::path_from_utf8(downloads(home, "a (2).jpg")));
  Result<PulledFile> pulled = PulledFile::reserve(home.str(), "a.jpg");
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(pulled->path(), downloads(home, "a (3).jpg"));

  // Every numbered name taken: refused, nothing replaced.
  for (int n = 1; n <= kMaxDownloadNumber; ++n)
    home.write("Downloads/Orvanta/" + numbered_name("full.txt", n), "");
  const Result<PulledFile> full = PulledFile::reserve(home.str(), "full.txt");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "It could not be downloaded: " + folder +
                              " already holds full.txt and every numbered name up to 9999.");
}

TEST(PulledFile, ReadsSmallFilesOnly) {
  testing::TempDir folder;
  const std::string file = folder.write("f", "12345");
  EXPECT_EQ(read_file_up_to(file, 5), "12345");
  EXPECT_EQ(read_file_up_to(file, 4), std::nullopt);
  EXPECT_EQ(read_file_up_to(folder.at("missing"), 5), std::nullopt);
  EXPECT_EQ(read_file_up_to(folder.str(), 5), std::nullopt);
  EXPECT_EQ(file_size(file), 5u);
  EXPECT_EQ(file_size(folder.at("missing")), std::nullopt);
}

TEST(PushSource, SharedFoldersByWholeComponents) {
  testing::TempDir root;
  const std::string shared = root.at("srv/a");
  const std::string inside = root.write("srv/a/deep/f.txt", "x");
  const std::string neighbour = root.write("srv/ab/f.txt", "x");
  const std::string outside = root.write("home/secret.txt", "x");
  const PushSources sources{false, {root.at("missing"), shared}, {}};
  // What is sent is the file's canonical path, as the host writes it.
  const auto canonical = [](const std::string& path) { return *platform::canonical_path(path); };

  // The file that is sent: from a shared folder, or any with developer access.
  struct Case {
    std::string file;
    std::optional<std::string> shared_sends;
    std::optional<std::string> any_sends;
  };
  const std::vector<Case> cases = {
      {inside, canonical(inside), canonical(inside)},
      {root.at("srv/a/../a/deep/f.txt"), canonical(inside), canonical(inside)},
      {neighbour, std::nullopt, canonical(neighbour)},
      {outside, std::nullopt, canonical(outside)},
      {root.at("srv/a/missing.txt"), std::nullopt, std::nullopt},
  };
  const auto sends = [](const Result<std::string>& checked) {
    return checked ? std::optional<std::string>(*checked) : std::nullopt;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sends(check_push_source(c.file, sources)), c.shared_sends) << c.file;
    EXPECT_EQ(sends(check_push_source(c.file, PushSources{true, {}, {}})), c.any_sends) << c.file;
  }
  EXPECT_FALSE(check_push_source(inside, PushSources{}).ok());
  EXPECT_EQ(sends(check_push_source(inside, PushSources{false, {shared}, {}})), canonical(inside));

  state::State state;
  state.folders.push_back(state::Folder{std::string(32, 'a'), "A", shared, state::Mode::Read, ""});
  EXPECT_EQ(push_sources_of(state).shared_folders, std::vector<std::string>{shared});
  EXPECT_FALSE(push_sources_of(state).any_file);
  state.dev_access = true;
  EXPECT_TRUE(push_sources_of(state).any_file);
}

TEST(PhonePicture, FitsInto1280KeepingProportions) {
  struct Case {
    std::uint32_t width, height, fitted_width, fitted_height;
  };
  const std::vector<Case> cases = {
      {1080, 2400, 576, 1280},
      {720, 1280, 720, 1280},
      {1280, 1280, 1280, 1280},
      {1281, 100, 1280, 100},
      {2560, 1, 1280, 1},
      {100000, 3, 1280, 1},
      {1, 1, 1, 1},
      {3000, 2000, 1280, 853},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted_size(c.width, c.height), std::make_pair(c.fitted_width, c.fitted_height))
        << c.width << "x" << c.height;
  }
}

TEST(PhonePicture, IsAJpegBlockWithTheSizeBeforeScaling) {
  for (const auto& [width, height, sent_width, sent_height] :
       std::vector<std::array<std::uint32_t, 4>>{{1281, 100, 1280, 100}, {64, 48, 64, 48}}) {
    const std::optional<PhonePicture> picture = phone_picture(png_of(width, height));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, width);
    EXPECT_EQ(picture->height, height);
    EXPECT_EQ(picture->block.begin().key(), "media_type");
    EXPECT_EQ(picture->block["media_type"], "image/jpeg");
    const Result<std::string> jpeg = base64_decode(picture->block["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    const Result<images::Picture> sent = images::decode_picture(*jpeg);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->width, sent_width);
    EXPECT_EQ(sent->height, sent_height);
  }
  EXPECT_EQ(phone_picture("not a picture"), std::nullopt);
  EXPECT_EQ(phone_picture(""), std::nullopt);
  EXPECT_EQ(pulled_picture(std::nullopt), std::nullopt);
  EXPECT_TRUE(pulled_picture(png_of(2, 2)));
}

}  // namespace
}  // namespace orvanta::android
