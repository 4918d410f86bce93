#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

// Names in several scripts, each made on disk and listed back: the folder listing must give the
// same UTF-8 text that made the file.
TEST(PathText, NamesOfEveryScriptRoundTripThroughTheFileSystem) {
  const std::vector<std::string> names = {
      "plain.txt",
      "Zo\xC3\xAB",                                 // Latin-1: Zoë
      "\xE6\x96\x87\xE4\xBB\xB6",                   // CJK
      "\xF0\x9F\x93\x81 folder",                    // beyond the BMP
      "\xCE\xA3\xCF\x83\xCF\x82-\xC4\xB0\xC3\x9F",  // Greek sigmas, dotted I, sharp s
  };
  testing::TempDir dir;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const auto folder = dir.path() / path_from_utf8(name);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::ofstream(folder / path_from_utf8(name + ".txt")) << "x";

    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      listed.push_back(utf8_from_path(entry.path().filename()));
    }
    EXPECT_EQ(listed, std::vector<std::string>{name + ".txt"});
    EXPECT_EQ(utf8_from_path(folder.filename()), name);
    EXPECT_EQ(dir.at(name), utf8_from_path(folder));
  }
}

}  // namespace
}  // namespace orvanta::platform
