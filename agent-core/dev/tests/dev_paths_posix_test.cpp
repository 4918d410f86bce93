#include "dev/dev_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

// A folder is found through links: a link to a folder is that folder, kept under its own path.
TEST(DevPaths, LinkToAFolderIsAFolder) {
  const testing::TempDir home;
  std::filesystem::create_directory(home.at("work"));
  std::filesystem::create_symlink(home.at("work"), home.at("link"));
  EXPECT_EQ(*resolve_dev_folder(home.str(), "link"), home.at("link"));
}

}  // namespace
}  // namespace orvanta::dev
