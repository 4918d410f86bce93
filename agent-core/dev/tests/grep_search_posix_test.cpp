// The grep's cases that are about POSIX itself: hard links for trees that are quick to make, and
// memory bounds.
#include "dev/grep_search.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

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
