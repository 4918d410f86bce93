/*
 * Checks the limits on text handed onward: cut_text keeps a head or a tail, truncate_text and
 * text_result apply a fixed limit of 50000, and cut_output decodes raw bytes before cutting.
 * Limits count characters, not bytes, and the note about a cut comes on top of the limit. The
 * cases sit just below, at and just above each limit.
 */
#include "base/text_cuts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvanta::text {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CutText, KeepsTheHeadOrTheTailWithItsNote) {
  struct Case {
    std::string text;
    std::size_t max;
    bool tail;
    std::string cut;
  };
  const std::string ten = "abcdefghij";
  const std::string e_acute = "\xC3\xA9";
  const std::string smile = "\xF0\x9F\x98\x80";
  // The head note names the limit, the tail note the number of characters removed: ten characters
  // cut to 4 give "cut at 4" or 10 - 4 = "6 characters before cut". A text exactly at its limit
  // gets no note.
  const std::vector<Case> cases = {
      {ten, 4, false, "abcd\n\u2026[cut at 4 characters]"},
      {ten, 4, true, "\u2026[6 characters before cut]\nghij"},
      {ten, 10, false, ten},
      {ten, 10, true, ten},
      {ten, 11, false, ten},
      {ten, 11, true, ten},
      {"", 0, false, ""},
      {"", 0, true, ""},
      {repeat(e_acute, 5), 3, false, repeat(e_acute, 3) + "\n\u2026[cut at 3 characters]"},
      {repeat(e_acute, 5), 3, true, "\u2026[2 characters before cut]\n" + repeat(e_acute, 3)},
      {repeat(smile, 4), 1, true, "\u2026[3 characters before cut]\n" + smile},
      {repeat(smile, 4), 4, false, repeat(smile, 4)},  // 16 bytes, but only 4 characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_text(c.text, c.max, c.tail), c.cut)
        << ::testing::PrintToString(c.text) << " max " << c.max << (c.tail ? " tail" : " head");
  }
}

TEST(TruncateText, CutsBeyondFiftyThousandCharacters) {
  const std::string note = "\n\u2026[truncated at 50000 characters]";
  const std::string e_acute = "\xC3\xA9";
  EXPECT_EQ(truncate_text(repeat("a", 50000)), repeat("a", 50000));
  EXPECT_EQ(truncate_text(repeat("a", 50001)), repeat("a", 50000) + note);
  EXPECT_EQ(truncate_text(repeat(e_acute, 50000)), repeat(e_acute, 50000));
  EXPECT_EQ(truncate_text(repeat(e_acute, 50001)), repeat(e_acute, 50000) + note);
  const std::string smile = "\xF0\x9F\x98\x80";
  // 49999 letters and one four-byte character make 50000, so the first is kept whole and the
  // second dropped. A limit in bytes would split the first one.
  EXPECT_EQ(truncate_text(repeat("a", 49999) + smile + smile), repeat("a", 49999) + smile + note);
}

TEST(TextResult, HoldsTheCompactJsonAsText) {
  const json::Json value = {{"name", "r\xC3\xA9sum\xC3\xA9.txt"}, {"size", 12}, {"tags", {"a", "b"}}};
  const json::Json result = text_result(value);
  ASSERT_TRUE(result.is_object());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.at("text"), "{\"name\":\"r\xC3\xA9sum\xC3\xA9.txt\",\"size\":12,\"tags\":[\"a\",\"b\"]}");
}

TEST(TextResult, CutsOnlyAnswersLongerThanTheLimit) {
  // {"k":"…"} adds 8 characters to its string.
  const json::Json exact = {{"k", repeat("x", 50000 - 8)}};
  EXPECT_EQ(text_result(exact).at("text"), json::compact(exact));

  const json::Json over = {{"k", repeat("x", 50000 - 7)}};
  const std::string text = text_result(over).at("text");
  // 49993 + 8 = 50001 characters, so only the closing brace is lost. The text of a cut answer is
  // therefore no longer parseable JSON.
  EXPECT_EQ(text, "{\"k\":\"" + repeat("x", 50000 - 7) + "\"\n\u2026[truncated at 50000 characters]");
}

TEST(CutOutput, DecodesThenCutsAtTheLimit) {
  const std::string note = "\n\u2026[cut at 20000 characters]";
  EXPECT_EQ(cut_output("", 20000), "");
  EXPECT_EQ(cut_output(repeat("o", 20000), 20000), repeat("o", 20000));
  EXPECT_EQ(cut_output(repeat("o", 20001), 20000), repeat("o", 20000) + note);
  EXPECT_EQ(cut_output(repeat("\xE2\x82\xAC", 20001), 20000), repeat("\xE2\x82\xAC", 20000) + note);
  // F0 80 begins no valid sequence, so each of the three bytes becomes its own U+FFFD. The
  // literals are split so that the b is not read as a hex digit.
  EXPECT_EQ(cut_output("a\xF0\x80\x80"
                       "b\n",
                       20000),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\n");
}

TEST(CutOutput, CountsReplacementCharactersAsCharacters) {
  // Counting happens after decoding: three bad bytes become three characters, one more than the
  // limit, and two remain.
  EXPECT_EQ(cut_output("\xFF\xFF\xFF", 2), "\xEF\xBF\xBD\xEF\xBF\xBD\n\u2026[cut at 2 characters]");
}

}  // namespace
}  // namespace orvanta::text
