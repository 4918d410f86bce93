// The byte searches agree with the standard library's on every system, at the edges of a text.
#include "base/byte_search.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace orvanta::bytes {
namespace {

// Short name for the "not found" result that both searches are expected to give.
constexpr std::size_t npos = std::string_view::npos;

TEST(ByteSearch, FindsTheFirstNeedleFromAnOffset) {
  // The length 10 is given because a constructor from the bare literal would stop at the zero byte
  // at index 2. "ab" stands at 0, 4 and 7.
  const std::string text("ab\0cab\nabc", 10);
  struct Case {
    std::string_view needle;
    std::size_t from;
    std::size_t expected;
  };
  // An empty needle is found at the offset itself, and an offset past the end gives npos.
  const Case cases[] = {
      {"ab", 0, 0},
      {"ab", 1, 4},
      {"abc", 0, 7},
      {"abc", 8, npos},
      {"c", 0, 3},
      {"bc", 0, 8},
      {"x", 0, npos},
      {"", 5, 5},
      {"ab", 11, npos},
      {"abcd", 7, npos},
      {std::string_view("\0c", 2), 0, 2},
      {"ab\nab", 0, 4},
      {"b\nabc", 0, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find(text, c.needle, c.from), c.expected) << c.needle << " from " << c.from;
  }
}

TEST(ByteSearch, FindsTheLastByteInARange) {
  const std::string_view text = "a\nbc\nd\n";
  struct Case {
    std::size_t from;
    std::size_t to;
    std::size_t expected;
  };
  // `from` is inclusive and `to` exclusive: with newlines at 1, 4 and 6, the range 0 to 6 gives 4.
  const Case cases[] = {
      {0, 7, 6}, {0, 6, 4}, {0, 4, 1}, {2, 4, npos}, {0, 0, npos}, {7, 7, npos}, {1, 2, 1}, {2, 2, npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_last(text, '\n', c.from, c.to), c.expected) << c.from << ".." << c.to;
  }
}

}  // namespace
}  // namespace orvanta::bytes
