#include "base/text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvanta::text {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Validity, AcceptsWellFormedText) {
  const std::vector<std::string> valid = {
      "",
      "plain ascii",
      std::string("nul\0inside", 10),
      "\xC2\x80",          // U+0080, smallest two-byte form
      "\xDF\xBF",          // U+07FF
      "\xE0\xA0\x80",      // U+0800, smallest three-byte form
      "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
      "\xEE\x80\x80",      // U+E000, just above them
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000, smallest four-byte form
      "\xF4\x8F\xBF\xBF",  // U+10FFFF, the last scalar value
      "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80 and a long ascii tail to pass the word loop",
  };
  for (const auto& bytes : valid) EXPECT_TRUE(is_valid_utf8(bytes)) << ::testing::PrintToString(bytes);
}

TEST(Utf8Validity, RefusesIllFormedText) {
  const std::vector<std::string> invalid = {
      "\x80",  // lone continuation byte
      "\xBF",
      "\xC0\x80",      // overlong NUL
      "\xC1\xBF",      // overlong
      "\xE0\x80\x80",  // overlong three-byte form
      "\xE0\x9F\xBF",
      "\xED\xA0\x80",      // U+D800, a surrogate
      "\xED\xBF\xBF",      // U+DFFF
      "\xF0\x80\x80\x80",  // overlong four-byte form
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",  // U+110000
      "\xF5\x80\x80\x80",
      "\xFE",
      "\xFF",
      "\xC3",          // truncated two-byte form
      "\xE2\x82",      // truncated three-byte form
      "\xF0\x9F\x98",  // truncated four-byte form
      "\xC3\x41",      // lead byte followed by ASCII
      "a long run of ascii before the fault, longer than a word\x80",
  };
  for (const auto& bytes : invalid) EXPECT_FALSE(is_valid_utf8(bytes)) << ::testing::PrintToString(bytes);
}

TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string bytes;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
      {"\xF0\x80\x80", kBad + kBad + kBad},  // F0 80 is no valid prefix
      {"\xE1\x80\x41", kBad + "A"},          // one subpart, then the letter
      {"\xE1\x80", kBad},                    // truncated at the end
      {"\xF0\x9F\x98", kBad},
      {"\xF0\x9F\x98\x41", kBad + "A"},
      {"\xC0\xAF", kBad + kBad},
      {"\xED\xA0\x80", kBad + kBad + kBad},
      {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
      {"\xFF\xFE", kBad + kBad},
      {"a\x80\x80"
       "b",
       "a" + kBad + kBad + "b"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + kBad + kBad + kBad + "b" + kBad + "c" + kBad + kBad + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.decoded) << ::testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
  }
}

TEST(Utf8Lossy, NextCharAgreesWithTheLossyDecoding) {
  const std::string bytes = "a\xE1\x80\x41\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  std::vector<char32_t> chars;
  while (pos < bytes.size()) chars.push_back(next_char(bytes, pos));
  EXPECT_EQ(chars, (std::vector<char32_t>{U'a', 0xFFFD, U'A', 0x1F600}));
}

TEST(Utf8Tail, HoldsBackOnlyASequenceThatTheNextBytesCouldComplete) {
  struct Case {
    std::string bytes;
    std::size_t tail;
  };
  const std::vector<Case> cases = {
      {"", 0},         {"abc", 0},          {"a\xC3", 1},         {"a\xC3\xA9", 0}, {"\xE2\x82", 2},
      {"\xE2", 1},     {"\xE2\x82\xAC", 0}, {"x\xF0\x9F\x98", 3}, {"\xF0\x9F", 2},  {"\xF0\x9F\x98\x80", 0},
      {"\xE0\x80", 0},  // E0 80 can never become well-formed
      {"\xED\xA0", 0},  // a surrogate
      {"\xF4\x90", 0},  // above U+10FFFF
      {"\xFF", 0},     {"\xC0", 0},         {"\x80\x80\x80", 0},  {"\xE2\x41", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.tail) << ::testing::PrintToString(c.bytes);
  }
}

// Text cut in two at every place, or fed a byte at a time, is judged as the whole is.
TEST(Utf8Checker, JudgesPiecesAsTheWholeText) {
  const std::vector<std::string> texts = {
      "",
      "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xF4\x8F\xBF\xBF\xED\x9F\xBF",
      "a\xC3",  // cut short at the end
      "\xF0\x9F\x98",
      "\xE2\x82\x41",  // a sequence broken by ASCII
      "\xF0\x9F\x41\x80",
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE0\x80\x80",      // overlong
      "ok\x80",
      "\xC3\xA9\xFF\xC3\xA9",
  };
  for (const std::string& text : texts) {
    const bool whole = is_valid_utf8(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      Utf8Checker checker;
      checker.add(std::string_view(text).substr(0, cut));
      checker.add(std::string_view(text).substr(cut));
      EXPECT_EQ(checker.complete(), whole) << ::testing::PrintToString(text) << " cut at " << cut;
    }
    // Fed a byte at a time, it refuses at the first byte no later one could make well-formed.
    Utf8Checker bytewise;
    for (std::size_t end = 1; end <= text.size(); ++end) {
      const std::string_view seen = std::string_view(text).substr(0, end);
      const bool can_be_completed = is_valid_utf8(seen.substr(0, end - incomplete_utf8_tail(seen)));
      EXPECT_EQ(bytewise.add(seen.substr(end - 1)), can_be_completed) << ::testing::PrintToString(seen);
    }
    EXPECT_EQ(bytewise.complete(), whole) << ::testing::PrintToString(text);
  }
}

TEST(Utf8Encode, WritesEachLength) {
  std::string out;
  for (const char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    append_utf8(out, c);
  }
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
}

TEST(Characters, AreCountedAndCutAsScalarValues) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀: 4 characters, 10 bytes
  EXPECT_EQ(char_count(text), 4u);
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(first_chars(text, 0), "");
  EXPECT_EQ(first_chars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(first_chars(text, 4), text);
  EXPECT_EQ(first_chars(text, 9), text);
  EXPECT_EQ(last_chars(text, 0), "");
  EXPECT_EQ(last_chars(text, 2), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(last_chars(text, 4), text);
  EXPECT_EQ(last_chars(text, 9), text);
}

TEST(WhiteSpace, FollowsTheUnicodeProperty) {
  for (const char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680',
                           U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_unicode_space(c)) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U'a', U'\0', U'\u200B', U'\uFEFF', U'\u180E', U'\U0010FFFF'}) {
    EXPECT_FALSE(is_unicode_space(c)) << static_cast<unsigned>(c);
  }
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\t\n\r\v\f x \xC2\x85", "x"},
      {"\xE3\x80\x80x\xE3\x80\x80", "x"},                // U+3000 ideographic space
      {"\xC2\xA0x\xE2\x80\xA8", "x"},                    // U+00A0 and U+2028
      {"\xE2\x80\x83\xC3\xA9\xE2\x80\x83", "\xC3\xA9"},  // em spaces around é
      {"\xE3\x80\x80 \xC2\xA0", ""},
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is U+FEFF
      {" \x80x\x80 ", "\x80x\x80"},                                // ill-formed bytes are kept
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << ::testing::PrintToString(c.text);
}

TEST(ControlCharacters, AreGeneralCategoryCc) {
  const std::vector<std::string> with = {"a\tb",      std::string("\0", 1), "\x1B[31m", "\x7F",
                                         "x\xC2\x85", "\xC2\x80",           "\xC2\x9F"};
  const std::vector<std::string> without = {
      "", "abc", "\xC3\xA9", "\xC2\xA0", "\xE2\x80\x8B", "\xE2\x80\xA8", "\xEF\xBB\xBF"};
  for (const auto& t : with) EXPECT_TRUE(has_control_char(t)) << ::testing::PrintToString(t);
  for (const auto& t : without) EXPECT_FALSE(has_control_char(t)) << ::testing::PrintToString(t);
}

TEST(Lowering, UsesFullUnicodeMappings) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Hello World 123", "hello world 123"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final ς
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // ΣΑ: σ inside
      {"\xC4\xB0", "i\xCC\x87"},                                                 // İ: i and a dot
      {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},                  // ÀÉÎ
      {"Stra\xC3\x9F"
       "E",
       "stra\xC3\x9F"
       "e"},
      {"A\xFF", "a" + kBad},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << ::testing::PrintToString(c.text);
}

TEST(Uppering, UsesFullUnicodeMappings) {
  struct Case {
    std::string text;
    std::string upper;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Hello world 123", "HELLO WORLD 123"},
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},                                               // ß becomes SS
      {"\xC4\xB1", "I"},                                         // dotless ı
      {"\xC3\xA0\xC3\xA9\xC3\xAE", "\xC3\x80\xC3\x89\xC3\x8E"},  // àéî
      {"a\xFF", "A" + kBad},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper(c.text), c.upper) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace orvanta::text
