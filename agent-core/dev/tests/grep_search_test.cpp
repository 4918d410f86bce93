#include "dev/grep_search.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dev/tests/special_entries.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

LineMatcher matcher_of(const std::string& pattern) { return *LineMatcher::compile(pattern, false); }

// Many files over nested folders: most with a few matching lines, some with hundreds, one larger
// than a read block with matches across it, lines ending in CR LF, and entries that are no
// regular files. Each search on many threads must give exactly what one thread gives.
TEST(GrepFiles, ManyThreadsFindWhatOneThreadFinds) {
  const testing::TempDir root;
  for (int folder = 0; folder < 12; ++folder) {
    for (int file = 0; file < 40; ++file) {
      std::string content;
      const int hits = (folder * 40 + file) % 9 == 0 ? 150 : file % 4;
      for (int line = 0; line < 30 + hits; ++line) {
        content += line < hits ? "a hit at " + std::to_string(line) : "nothing here";
        content += file % 3 == 0 ? "\r\n" : "\n";
      }
      root.write(
          "d" + std::to_string(folder % 4) + "/e" + std::to_string(folder) + "/f" + std::to_string(file),
          content);
    }
  }
  std::string large;
  for (int line = 0; line < 60000; ++line) large += line % 997 == 0 ? "hit in large\n" : "filler line\n";
  root.write("d1/large.txt", large);
  testing::make_named_pipe_where_folders_hold_them(root.at("d2/pipe"));
  const StopFlag stop{false};

  struct Case {
    std::string pattern;
    const char* glob;
  };
  const std::vector<Case> cases = {
      {"hit", nullptr}, {"hit at 1", nullptr}, {"^a hit", "d1/**"}, {"zzz", nullptr}};
  SearchPool one(1);
  SearchPool many(6);
  for (const Case& c : cases) {
    const LineMatcher matcher = matcher_of(c.pattern);
    std::optional<CompiledGlob> filter;
    if (c.glob != nullptr) filter = *CompiledGlob::compile(c.glob);
    const CompiledGlob* filter_pointer = filter ? &*filter : nullptr;
    const Result<GrepFound> alone = grep_files(root.str(), matcher, filter_pointer, stop, one, 0);
    ASSERT_TRUE(alone) << alone.error();
    for (int round = 0; round < 5; ++round) {
      const Result<GrepFound> together = grep_files(root.str(), matcher, filter_pointer, stop, many, 6);
      ASSERT_TRUE(together) << together.error();
      EXPECT_EQ(together->kept, alone->kept) << c.pattern;
      EXPECT_EQ(together->further, alone->further) << c.pattern;
      EXPECT_FALSE(together->limit_reached);
    }
    if (c.pattern == "hit") {
      EXPECT_EQ(alone->kept.size(), kMaxShown);
      EXPECT_GT(alone->further, 1000u);
    }
  }
}

}  // namespace
}  // namespace orvanta::dev
