#include "dev/grep_search.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dev/tests/memory_bound.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

using namespace std::chrono_literals;

LineMatcher matcher_of(const std::string& pattern) { return *LineMatcher::compile(pattern, false); }

// Makes `count` more names for the file at `path` ("{path}-{n}"): entries of the walk that are
// quick to make.
void link_copies(const std::string& path, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(::link(path.c_str(), (path + "-" + std::to_string(i)).c_str()), 0);
  }
}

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
  ASSERT_EQ(::mkfifo(root.at("d2/pipe").c_str(), 0600), 0);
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

// However many lines match, only those that can still be shown are kept, even while the file
// first in walk order is still being searched and every file after it has been: a million
// matches need little more memory than one file.
TEST(GrepFiles, ManyMatchesStayWithinTheirMemory) {
  const testing::TempDir root;
  std::string slow;
  while (slow.size() < 8 * 1024 * 1024) slow += "xhit\n";  // each line looked at, none matches
  root.write("slow.txt", slow);
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "hit number " + std::to_string(i) + std::string(100, '.') + "\n";
  link_copies(root.write("hits/many", lines), 999);
  const StopFlag stop{false};
  std::optional<SearchPool> pool;
  EXPECT_TRUE(testing::within_memory(
      16 * 1024 * 1024,
      [&] {
        const Result<GrepFound> found = grep_files(root.str(), matcher_of("^hit"), nullptr, stop, *pool, 4);
        return found && found->kept.size() == kMaxShown && found->further == 1000 * 1000 - kMaxShown;
      },
      [&] { pool.emplace(4); }));
}

// A search that is stopped while its files are being searched ends at once, and the pool's jobs
// that helped it end soon after.
TEST(GrepFiles, AStoppedSearchEndsWhileItRuns) {
  const testing::TempDir root;
  std::string digits;
  while (digits.size() < 1024 * 1024) digits += "0123456789 0123456789 0123456789\n";
  link_copies(root.write("big/digits", digits), 6000);  // some 6 GB to search
  StopFlag stop{false};
  SearchPool pool(3);
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  const Result<GrepFound> found = grep_files(root.str(), matcher_of("[0-9]{3}[x-z]"), nullptr, stop, pool, 3);
  const auto took = std::chrono::steady_clock::now() - start;
  stopper.join();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), kStoppedText);
  EXPECT_LT(took, 3s);
  // A job handed in now runs once the search's jobs have ended.
  std::promise<void> ran;
  pool.post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(3s), std::future_status::ready);
}

}  // namespace
}  // namespace orvanta::dev
