// The generated Unicode tables and the case mapping checked against ICU over every code point.
#include "base/unicode.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "base/text.hpp"

namespace orvanta::unicode {
namespace {

constexpr char32_t kLast = 0x10FFFF;

// Surrogates have no well-formed UTF-8, so the case mapping test skips them. The table test
// includes them, because its lookups take a code point and not text.
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string utf8(char32_t c) {
  std::string out;
  text::append_utf8(out, c);
  return out;
}

using IcuCaseMapping = std::int32_t (*)(UChar*, std::int32_t, const UChar*, std::int32_t, const char*,
                                        UErrorCode*);

// ICU's full case mapping in the root locale, ill-formed input read as U+FFFD.
std::string icu_case(std::string_view bytes, IcuCaseMapping mapping) {
  // One status serves all three ICU calls. An ICU function returns at once when the status already
  // holds a failure, so the single check at the end also catches an error from the first call.
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than UTF-8 has bytes: one to three bytes give one unit, four
  // bytes give two, and a bad byte gives at most one U+FFFD. The extra unit leaves room for the
  // terminator.
  std::vector<UChar> wide(bytes.size() + 1);
  std::int32_t wide_length = 0;
  // The length is passed along, so U+0000, the first code point the tests try, is converted like
  // any other instead of ending the input.
  u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length, bytes.data(),
                       static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  // Full case mapping can lengthen text, at worst to three units for one: ﬃ becomes FFI.
  std::vector<UChar> mapped(wide.size() * 3 + 1);
  const std::int32_t mapped_length =
      mapping(mapped.data(), static_cast<std::int32_t>(mapped.size()), wide.data(), wide_length, "", &status);
  // Three bytes for each unit are enough: a single unit needs at most three, and a surrogate pair
  // needs four for its two.
  std::string out(mapped.size() * 3, '\0');
  std::int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_length, mapped.data(), mapped_length,
              &status);
  // An EXPECT, since the ASSERT forms return without a value and do not compile in a function that
  // returns a string.
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

std::string icu_lower(std::string_view bytes) { return icu_case(bytes, u_strToLower); }
std::string icu_upper(std::string_view bytes) { return icu_case(bytes, u_strToUpper); }

// Maps by name, so the two enumerations need not share an order or numbering. A category with no
// case here fails the running test instead of passing as unassigned unnoticed; the int conversion
// there prints it as a number and not as a character.
GeneralCategory from_icu(std::int8_t type) {
  switch (type) {
    case U_UNASSIGNED: return GeneralCategory::Cn;
    case U_UPPERCASE_LETTER: return GeneralCategory::Lu;
    case U_LOWERCASE_LETTER: return GeneralCategory::Ll;
    case U_TITLECASE_LETTER: return GeneralCategory::Lt;
    case U_MODIFIER_LETTER: return GeneralCategory::Lm;
    case U_OTHER_LETTER: return GeneralCategory::Lo;
    case U_NON_SPACING_MARK: return GeneralCategory::Mn;
    case U_ENCLOSING_MARK: return GeneralCategory::Me;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::Mc;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::Nd;
    case U_LETTER_NUMBER: return GeneralCategory::Nl;
    case U_OTHER_NUMBER: return GeneralCategory::No;
    case U_SPACE_SEPARATOR: return GeneralCategory::Zs;
    case U_LINE_SEPARATOR: return GeneralCategory::Zl;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::Zp;
    case U_CONTROL_CHAR: return GeneralCategory::Cc;
    case U_FORMAT_CHAR: return GeneralCategory::Cf;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::Co;
    case U_SURROGATE: return GeneralCategory::Cs;
    case U_DASH_PUNCTUATION: return GeneralCategory::Pd;
    case U_START_PUNCTUATION: return GeneralCategory::Ps;
    case U_END_PUNCTUATION: return GeneralCategory::Pe;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::Pc;
    case U_OTHER_PUNCTUATION: return GeneralCategory::Po;
    case U_MATH_SYMBOL: return GeneralCategory::Sm;
    case U_CURRENCY_SYMBOL: return GeneralCategory::Sc;
    case U_MODIFIER_SYMBOL: return GeneralCategory::Sk;
    case U_OTHER_SYMBOL: return GeneralCategory::So;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::Pi;
    case U_FINAL_PUNCTUATION: return GeneralCategory::Pf;
    default: ADD_FAILURE() << "ICU category " << int{type}; return GeneralCategory::Cn;
  }
}

TEST(UnicodeTables, MatchIcuForEveryCodePoint) {
  // With ICU built on other Unicode data, differences below may come from the version and not from
  // a fault in the tables. The check does not stop the test, so both messages appear together.
  EXPECT_STREQ(U_UNICODE_VERSION, "15.0") << "the tables come from the Unicode 15.0 data";
  int faults = 0;
  // Stops after 20 faults, as one shifted table could otherwise report a failure for a large share
  // of the 1114112 code points.
  for (char32_t c = 0; c <= kLast && faults < 20; ++c) {
    const auto icu_c = static_cast<UChar32>(c);
    // Both white space functions are held to the same ICU property, so they must also agree with
    // each other.
    const bool same = general_category(c) == from_icu(static_cast<std::int8_t>(u_charType(icu_c))) &&
                      is_white_space(c) == (u_isUWhiteSpace(icu_c) != 0) &&
                      text::is_unicode_space(c) == (u_isUWhiteSpace(icu_c) != 0) &&
                      is_cased(c) == (u_hasBinaryProperty(icu_c, UCHAR_CASED) != 0) &&
                      is_case_ignorable(c) == (u_hasBinaryProperty(icu_c, UCHAR_CASE_IGNORABLE) != 0);
    if (!same) {
      ++faults;
      ADD_FAILURE() << "properties of U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  // A lookup one past the last code point must fall back to unassigned and not white space, not
  // read beyond the tables.
  EXPECT_EQ(general_category(kLast + 1), GeneralCategory::Cn);
  EXPECT_FALSE(is_white_space(kLast + 1));
}

// Each code point X on its own and in every place of the final-sigma condition: before a sigma
// (XΣ, AXΣ), after one (AΣX, AΣXB). Blanks, neither cased nor case-ignorable, end each context.
TEST(CaseMapping, MatchesIcuForEveryCodePointAndAroundASigma) {
  const std::string sigma = "\xCE\xA3";
  int faults = 0;
  for (char32_t c = 0; c <= kLast && faults < 20; ++c) {
    if (is_surrogate(c)) continue;
    const std::string x = utf8(c);
    // With a full stop as X this is ". .Σ A.Σ AΣ. AΣ.B" and lowers to ". .σ a.ς aς. aσ.b". The
    // stop is case-ignorable, so the search for a cased letter looks past it: the first sigma has
    // none before it, the next two are final, and the last has B after it.
    const std::string text =
        x + " " + x + sigma + " A" + x + sigma + " A" + sigma + x + " A" + sigma + x + "B";
    const std::string lower = text::to_lower(text);
    const std::string upper = text::to_upper(text);
    if (lower != icu_lower(text) || upper != icu_upper(text)) {
      ++faults;
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << ": " << lower << " / " << upper;
    }
  }
}

TEST(CaseMapping, FinalSigmaMatchesIcu) {
  // Expected results are not written out; ICU supplies them in the loop below. Where B or b
  // follows an escape the literal is split, as the letter would otherwise be read as a hex digit.
  // Ill-formed bytes count as U+FFFD, which is neither cased nor case-ignorable, so they end the
  // context: the sigma in "A\xCE\xA3\xFF" is final, the one in "A\xFF\xCE\xA3" is not.
  const std::vector<std::string> texts = {
      "\xCE\xA3",    // Σ
      "A\xCE\xA3",   // AΣ
      "A\xCE\xA3.",  // AΣ.
      "A\xCE\xA3"
      "B",                          // AΣB
      "A.\xCE\xA3",                 // A.Σ
      "A\xCE\xA3\xCC\x81",          // AΣ and a combining acute
      "A\xCC\x81\xCC\x81\xCE\xA3",  // combining marks before
      "A\xCE\xA3\xCC\x81\xCC\x81"
      "B",                                     // and after, then a cased letter
      "A\xCE\xA3\xCD\x85",                     // U+0345, both cased and case-ignorable
      "\xCD\x85\xCE\xA3",                      // U+0345 alone before
      "A\xCE\xA3\xCE\xA3",                     // AΣΣ
      "\xCE\xA3\xCE\xA3\xCE\xA3 \xCE\xA3.A",   // ΣΣΣ Σ.A
      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 'x'",  // ΟΔΟΣ 'x'
      "A\xCE\xA3\xE2\x80\x8B"
      "b",                                                 // a zero-width space between
      "A\xCE\xA3\xFF",                                     // an ill-formed byte after
      "A\xFF\xCE\xA3",                                     // and before
      "A\xE2\x82\xCE\xA3",                                 // a truncated sequence before
      "\xC3\x9F\xC4\xB0\xC4\xB1\xEF\xAC\x83\xE1\xBE\x88",  // ß İ ı ﬃ ᾈ
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(text::to_lower(text), icu_lower(text)) << ::testing::PrintToString(text);
    EXPECT_EQ(text::to_upper(text), icu_upper(text)) << ::testing::PrintToString(text);
  }
}

// Short texts drawn from the characters the context rules turn on, in every mix.
TEST(CaseMapping, MixedContextsMatchIcu) {
  // No piece begins with a continuation byte, so the truncated E2 82 stays ill-formed whatever is
  // drawn after it. The piece beginning with F0 is a capital letter above U+FFFF, which takes a
  // surrogate pair on the ICU side.
  const std::vector<std::string> pieces = {"\xCE\xA3",
                                           "A",
                                           "b",
                                           ".",
                                           "'",
                                           " ",
                                           "\xCC\x81",
                                           "\xCD\x85",
                                           "\xC3\x9F",
                                           "\xC4\xB0",
                                           "\xE1\xBE\x88",
                                           "\xF0\x90\x90\x80",
                                           "\xFF",
                                           "\xE2\x82",
                                           "1",
                                           "\xE2\x80\x8B"};
  // A fixed seed repeats the same texts on each run, so a failure can be reproduced. The
  // distributions are not specified exactly by the standard, so another standard library may draw
  // other texts.
  std::mt19937 random(23);
  // Both bounds are inclusive, hence the size less one.
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 7);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int k = length(random); k > 0; --k) text += pieces[piece(random)];
    // Ends the test at the first mismatch and prints that text; with 20000 draws, going on could
    // flood the output.
    ASSERT_EQ(text::to_lower(text), icu_lower(text)) << ::testing::PrintToString(text);
    ASSERT_EQ(text::to_upper(text), icu_upper(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace orvanta::unicode
