/*
 * Checks a strict JSON layer from both sides: text going in through parse and the step-by-step
 * Reader, and values coming out through pretty and compact. Tables of named cases feed
 * parameterised tests, and single tests cover call order, depth limits and number kinds. Accepted
 * documents go through both parse and Reader::skip_value, so the two ways of reading must agree on
 * them. Error texts are compared along with their line and column, which makes the wording part of
 * what is tested. Values are compared with equal_unordered, which has its own table further down,
 * while member order is checked through the written text.
 */
#include "base/json.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvanta::json {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Puts all opening brackets before all closing ones, so 2 gives "[[]]", which is two levels deep.
// With 0 the result is empty text, which parse refuses, so callers need at least 1 for a valid
// document.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct Document {
  std::string name;
  std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Document. Without it a failure would dump the struct's raw bytes instead of the
// case name.
void PrintTo(const Document& document, std::ostream* out) { *out << document.name; }

class Accepted : public ::testing::TestWithParam<Document> {};

// Runs the same text through the tree builder and through the skipping reader. The final finish
// call checks that skip_value consumed the whole value and that only white space is left after it.
TEST_P(Accepted, ParsesAndSkips) {
  const auto value = parse(GetParam().text);
  ASSERT_TRUE(value.ok()) << value.error();
  Reader reader(GetParam().text);
  const auto skipped = reader.skip_value();
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  EXPECT_TRUE(reader.finish().ok());
}

// Several cases sit right on a limit: F4 8F BF BF encodes U+10FFFF, the last code point, and
// kMaxDepth levels are still accepted. 1e-400 is too small for a double and reads as zero, while
// its counterpart 1e400 is refused in the next table. The lambda turns each name into part of the
// test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, Accepted,
    ::testing::Values(Document{"empty_object", "{}"}, Document{"empty_array", "[]"},
                      Document{"scalar_at_top", "42"}, Document{"string_at_top", "\"x\""},
                      Document{"white_space_around", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n\n"},
                      Document{"all_literals", "[true,false,null]"},
                      Document{"escapes", R"(["\" \\ \/ \b \f \n \r \t \u0000 \u00e9 \uD83D\uDE00"])"},
                      Document{"utf8", "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"]"},
                      Document{"numbers", "[0, -0, 1.5, -2e10, 3E+2, 4e-2, 0.0001, 18446744073709551615]"},
                      Document{"tiny_number_reads_as_zero", "1e-400"},
                      Document{"huge_integer_reads_as_double", "123456789012345678901234567890"},
                      Document{"at_depth_limit", nested_arrays(kMaxDepth)},
                      Document{"repeated_key_in_different_objects", R"([{"a":1},{"a":2}])"}),
    [](const auto& test) { return test.param.name; });

struct Refused {
  std::string name;
  std::string text;
  std::string error;  // a part of the expected error text
};

void PrintTo(const Refused& refused, std::ostream* out) { *out << refused.name; }

class RefusedDocuments : public ::testing::TestWithParam<Refused> {};

// The ASSERT comes first because the later lines read the error, which is there only after a
// failure. If a bad document is accepted by mistake, the message shows what it was parsed into.
TEST_P(RefusedDocuments, ParseFailsWithThePlace) {
  const auto value = parse(GetParam().text);
  ASSERT_FALSE(value.ok()) << compact(*value);
  EXPECT_THAT(value.error(), StartsWith("line "));
  EXPECT_THAT(value.error(), HasSubstr(GetParam().error));
}

// The places show which character gets the blame. In "[1,]" it is the bracket at column 4, not the
// comma at 3, and an unclosed string is reported at its opening quote. The UTF-8 cases cover each
// way a sequence can be wrong: C0 AF is an overlong '/', ED A0 80 encodes the surrogate U+D800,
// and F4 90 80 80 would be U+110000, one past the last code point. In each of them the reported
// byte is the first of the sequence.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedDocuments,
    ::testing::Values(
        Refused{"empty", "", "line 1, column 1: the text is empty"},
        Refused{"only_white_space", " \n ", "the text is empty"},
        Refused{"byte_order_mark", "\xEF\xBB\xBF{}", "line 1, column 1: a byte-order mark"},
        Refused{"second_value", "{}\n{}", "line 2, column 1: unexpected '{'"},
        Refused{"stray_comma_after", "{},", "unexpected ','"},
        Refused{"trailing_comma_array", "[1,]", "line 1, column 4: a comma before ']'"},
        Refused{"trailing_comma_object", "{\"a\":1,}", "a comma before '}'"},
        Refused{"line_comment", "{} // note", "comments are not allowed"},
        Refused{"block_comment", "[/* x */ 1]", "comments are not allowed"},
        Refused{"repeated_key", "{\"a\":1,\n \"a\":1}", "line 2, column 2: the key \"a\" occurs twice"},
        Refused{"repeated_key_deep", R"([{"x":{"n":null,"n":null}}])", "the key \"n\" occurs twice"},
        Refused{"unclosed_object", "{\"a\":1", "unexpected end of text, expected ',' or '}'"},
        Refused{"unclosed_string", "[\"abc", "line 1, column 2: the string is not closed"},
        Refused{"missing_colon", "{\"a\" 1}", "expected ':'"},
        Refused{"key_not_string", "{a:1}", "expected a string key"},
        Refused{"single_quotes", "['a']", "unexpected '''"},
        Refused{"raw_tab_in_string", "[\"a\tb\"]", "control character (0x09)"},
        Refused{"raw_newline_in_string", "[\"a\nb\"]", "control character (0x0A)"},
        Refused{"bad_escape", R"(["\x"])", "a backslash followed by 'x' is not an escape"},
        Refused{"short_unicode_escape", R"(["\u12"])", "four hex digits"},
        Refused{"lone_high_surrogate", R"(["\ud800"])", "high surrogate"},
        Refused{"high_surrogate_then_text", R"(["\ud800x"])", "high surrogate"},
        Refused{"two_high_surrogates", R"(["\ud800\ud800"])", "high surrogate"},
        Refused{"lone_low_surrogate", R"(["\udc00"])", "low surrogate"},
        Refused{"invalid_byte", "[\"\xFF\"]", "invalid UTF-8 (0xFF)"},
        Refused{"byte_above_f4", "[\"\xF5\x80\x80\x80\"]", "invalid UTF-8 (0xF5)"},
        Refused{"overlong_slash", "[\"\xC0\xAF\"]", "invalid UTF-8 (0xC0)"},
        Refused{"overlong_three_bytes", "[\"\xE0\x80\xAF\"]", "invalid UTF-8 (0xE0)"},
        Refused{"encoded_surrogate", "[\"\xED\xA0\x80\"]", "invalid UTF-8 (0xED)"},
        Refused{"above_u10ffff", "[\"\xF4\x90\x80\x80\"]", "invalid UTF-8 (0xF4)"},
        Refused{"truncated_sequence", "[\"\xE2\x82\"]", "invalid UTF-8 (0xE2)"},
        Refused{"lone_continuation", "[\"\x80\"]", "invalid UTF-8 (0x80)"},
        Refused{"non_ascii_outside_strings", "[\xC3\xA9]", "unexpected byte 0xC3"},
        Refused{"form_feed_white_space", "[\f1]", "unexpected byte 0x0C"},
        Refused{"no_break_space", "[\xC2\xA0 1]", "unexpected byte 0xC2"},
        Refused{"leading_zero", "[01]", "may not start with the digit 0"},
        Refused{"plus_sign", "[+1]", "unexpected '+'"}, Refused{"bare_minus", "[-]", "digit after '-'"},
        Refused{"bare_point", "[1.]", "digit after the decimal point"},
        Refused{"leading_point", "[.5]", "unexpected '.'"},
        Refused{"empty_exponent", "[1e]", "digit in its exponent"},
        Refused{"hex_number", "[0x10]", "unexpected 'x' in a number"},
        Refused{"nan", "[NaN]", "unexpected 'N'"}, Refused{"infinity", "[-Infinity]", "digit after '-'"},
        Refused{"overflowing_double", "[1e400]", "the number 1e400 is too large"},
        Refused{"overflowing_negative_double", "[-1.8e308]", "too large"},
        Refused{"misspelt_literal", "[tru]", "expected true"},
        Refused{"literal_with_tail", "[nulls]", "unexpected 's' after null"},
        Refused{"capital_literal", "[True]", "unexpected 'T'"},
        Refused{"one_over_depth_limit", nested_arrays(kMaxDepth + 1),
                "arrays and objects nest deeper than 127 levels"}),
    [](const auto& test) { return test.param.name; });

// Each accented letter takes two bytes but one column. The bracket, quote, two letters, quote,
// comma and space fill columns 1 to 7, so x is at 8; counting bytes would give 10.
TEST(Parse, ErrorColumnsCountCharactersNotBytes) {
  const auto value = parse("[\"\xC3\xA9\xC3\xA9\", x]");
  ASSERT_FALSE(value.ok());
  EXPECT_THAT(value.error(), StartsWith("line 1, column 8: unexpected 'x'"));
}

// A scalar has no level of its own, so it passes even with a limit of 0, while an empty array
// already needs 1. Objects and arrays count alike: [{"a":[]}] has three levels and fails with a
// limit of 2.
TEST(Parse, DepthCountsTheOutermostValueAsLevelOne) {
  EXPECT_TRUE(parse("[[1]]", 2).ok());
  EXPECT_FALSE(parse("[[1]]", 1).ok());
  EXPECT_TRUE(parse("{\"a\":{}}", 2).ok());
  EXPECT_FALSE(parse("[{\"a\":[]}]", 2).ok());
  EXPECT_TRUE(parse("7", 0).ok());
  EXPECT_FALSE(parse("[]", 0).ok());
}

TEST(Parse, NumbersKeepTheirKind) {
  const auto value = parse(
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, "
      "-9223372036854775809, 1, -1, 1.0, 1e2, -0]");
  ASSERT_TRUE(value.ok()) << value.error();
  const Json& v = *value;
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_EQ(v[0].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(v[1].is_number_float());
  // is_number_integer is also true for unsigned values, so the second half is needed to show that
  // the number is stored as signed.
  EXPECT_TRUE(v[2].is_number_integer() && !v[2].is_number_unsigned());
  EXPECT_EQ(v[2].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(v[3].is_number_float());
  EXPECT_TRUE(v[4].is_number_unsigned());
  EXPECT_TRUE(v[5].is_number_integer() && !v[5].is_number_unsigned());
  EXPECT_TRUE(v[6].is_number_float());
  EXPECT_TRUE(v[7].is_number_float());
  EXPECT_EQ(v[7].get<double>(), 100.0);
  EXPECT_TRUE(v[8].is_number_integer());
  EXPECT_EQ(v[8].get<std::int64_t>(), 0);
}

// The keys come as b, a, c so that a container sorting its keys would be noticed. The escape pair
// d83d, de00 combines to U+1F600, written as the four bytes F0 9F 98 80. The newline is decoded on
// reading and escaped again by compact.
TEST(Parse, KeepsMemberOrderAndDecodesStrings) {
  const auto value = parse(R"({"b":1,"a":"\u00e9\ud83d\ude00\n","c":[]})");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(compact(*value), "{\"b\":1,\"a\":\"\xC3\xA9\xF0\x9F\x98\x80\\n\",\"c\":[]}");
}

TEST(Parse, NulEscapeIsKeptInTheString) {
  const auto value = parse(R"("a\u0000b")");
  ASSERT_TRUE(value.ok()) << value.error();
  // The length 3 must be given, because building a string from a bare literal would stop at the
  // NUL and leave just "a".
  EXPECT_EQ(value->get<std::string>(), std::string("a\0b", 3));
}

// Shows the normal loop over a record: begin_object once, then next_key, then exactly one read or
// skip of that key's value before the next next_key. Unknown keys go to the last branch, so added
// members don't break a caller.
TEST(Reader, ReadsARecordKeyByKeySkippingUnknownKeys) {
  Reader reader(R"( {"name": "n", "extra": {"deep": [[[{"x": 1, "x": 2}]]]}, "size": 12,
                    "flag": true, "none": null, "list": [1, "two"], "offer": {"b": 1, "a": [2]}} )");
  ASSERT_TRUE(reader.begin_object().ok());
  std::string seen;
  for (;;) {
    // The result has two layers: a failure means the text is bad, while success with an empty
    // optional means the object has ended. Both have to be checked before the key itself is read
    // with the double dereference.
    auto key = reader.next_key();
    ASSERT_TRUE(key.ok()) << key.error();
    if (!key->has_value()) break;
    const std::string& name = **key;
    seen += name + ";";
    if (name == "name") {
      EXPECT_EQ(*reader.read_string(), "n");
    } else if (name == "size") {
      EXPECT_EQ(*reader.read_u64(), 12u);
    } else if (name == "flag") {
      EXPECT_TRUE(*reader.read_bool());
    } else if (name == "none") {
      EXPECT_TRUE(reader.read_null().ok());
    } else if (name == "list") {
      ASSERT_TRUE(reader.begin_array().ok());
      // next_element moves to the next item and answers true, or answers false once the closing
      // bracket is reached. The list has two items, so the third call has to give false before the
      // outer loop can ask for another key.
      ASSERT_TRUE(*reader.next_element());
      // read_number gives the number as text, hence the comparison with "1" and not with 1.
      EXPECT_EQ(*reader.read_number(), "1");
      ASSERT_TRUE(*reader.next_element());
      EXPECT_EQ(*reader.read_string(), "two");
      EXPECT_FALSE(*reader.next_element());
    } else if (name == "offer") {
      // The limit is counted from this value, not from the start of the document. The offer is two
      // levels deep, so 3 leaves room.
      auto offer = reader.read_value(3);
      ASSERT_TRUE(offer.ok()) << offer.error();
      EXPECT_EQ(compact(*offer), R"({"b":1,"a":[2]})");
    } else {
      ASSERT_TRUE(reader.skip_value().ok());  // repeated keys inside a skipped value are fine
    }
  }
  // The exact list proves that no key was lost, repeated or reordered, and that each branch above
  // really ran.
  EXPECT_EQ(seen, "name;extra;size;flag;none;list;offer;");
  EXPECT_TRUE(reader.finish().ok());
}

// The kind is decided from the first character after white space, as the blank before the first
// brace shows; a minus sign is enough for Number.
TEST(Reader, PeekKindNamesEachKind) {
  const std::pair<const char*, Reader::Kind> cases[] = {
      {" {}", Reader::Kind::Object}, {"[]", Reader::Kind::Array},   {"\"\"", Reader::Kind::String},
      {"-1", Reader::Kind::Number},  {"false", Reader::Kind::Bool}, {"null", Reader::Kind::Null},
  };
  for (const auto& [text, kind] : cases) {
    Reader reader(text);
    const auto peeked = reader.peek_kind();
    ASSERT_TRUE(peeked.ok()) << text;
    EXPECT_EQ(*peeked, kind) << text;
  }
}

// Asking for the wrong kind is a recoverable error: the value stays in place and can still be read
// as what it is. This differs from malformed text, which ends the reading for good.
TEST(Reader, AnotherKindIsRefusedWithoutConsumingIt) {
  Reader reader("\n  null");
  const auto text = reader.read_string();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "line 2, column 3: expected a string, found null");
  EXPECT_TRUE(reader.read_null().ok());
  EXPECT_TRUE(reader.finish().ok());
}

// The spelling decides, not the value: 12.0, 1e3 and -0 are refused although each equals a whole
// number of zero or more. 18446744073709551616 is UINT64_MAX + 1 and gets a different error,
// because its form is right and only its size is not.
TEST(Reader, ReadU64TakesOnlyPlainDigitsWithin64Bits) {
  const std::pair<const char*, const char*> refused[] = {
      {"12.0", "not an unsigned integer"},
      {"1e3", "not an unsigned integer"},
      {"-1", "not an unsigned integer"},
      {"-0", "not an unsigned integer"},
      {"18446744073709551616", "does not fit in 64 bits"},
      {"\"12\"", "expected an unsigned integer, found a string"},
  };
  for (const auto& [text, error] : refused) {
    Reader reader(text);
    const auto value = reader.read_u64();
    ASSERT_FALSE(value.ok()) << text;
    EXPECT_THAT(value.error(), HasSubstr(error)) << text;
  }
  const std::pair<const char*, std::uint64_t> accepted[] = {{"0", 0}, {"18446744073709551615", UINT64_MAX}};
  for (const auto& [text, expected] : accepted) {
    Reader reader(text);
    const auto value = reader.read_u64();
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, expected);
  }
}

// After a syntax error the reader keeps that first error and returns it from later calls, whatever
// they ask for. A caller may therefore check late and still see the original place, here the 2 at
// column 4.
TEST(Reader, MalformedTextEndsTheReading) {
  Reader reader("[1 2]");
  ASSERT_TRUE(reader.begin_array().ok());
  ASSERT_TRUE(*reader.next_element());
  ASSERT_TRUE(reader.read_u64().ok());
  const auto next = reader.next_element();
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(), "line 1, column 4: unexpected '2', expected ',' or ']'");
  EXPECT_EQ(reader.finish().error(), next.error());
  EXPECT_EQ(reader.skip_value().error(), next.error());
}

// The reader checks the order of calls as well as the text. finish fails while the top value is
// unread, and an array item can't be read until next_element has moved to it.
TEST(Reader, CallsOutOfTurnAreErrors) {
  Reader reader("{\"a\":1}");
  EXPECT_FALSE(reader.finish().ok());
  Reader second("[1]");
  ASSERT_TRUE(second.begin_array().ok());
  EXPECT_FALSE(second.read_u64().ok());  // next_element must come first
}

TEST(Reader, TrailingCommaInARecordIsAnError) {
  Reader reader("{\"a\":1,}");
  ASSERT_TRUE(reader.begin_object().ok());
  ASSERT_TRUE(reader.next_key().ok());
  ASSERT_TRUE(reader.skip_value().ok());
  const auto key = reader.next_key();
  ASSERT_FALSE(key.ok());
  EXPECT_THAT(key.error(), HasSubstr("a comma before '}'"));
}

// Without a limit argument, skip_value has to handle any depth, so it can't use a stack frame per
// level; 100000 levels would risk overflowing the stack. Reading "b" afterwards proves that the
// skip stopped exactly at the end of the value.
TEST(Reader, SkipValueHasNoDepthLimit) {
  const std::string deep =
      "{\"a\":" + std::string(100000, '[') + "{\"k\":\"v\"}" + std::string(100000, ']') + ",\"b\":2}";
  Reader reader(deep);
  ASSERT_TRUE(reader.begin_object().ok());
  ASSERT_EQ(**reader.next_key(), "a");
  ASSERT_TRUE(reader.skip_value().ok());
  ASSERT_EQ(**reader.next_key(), "b");
  EXPECT_EQ(*reader.read_u64(), 2u);
  EXPECT_FALSE(reader.next_key()->has_value());
  EXPECT_TRUE(reader.finish().ok());
}

// Skipping builds no value but is as strict as reading: commas, colons, UTF-8, surrogates and
// bracket pairs are still checked.
TEST(Reader, SkipValueStillChecksTheText) {
  for (const char* text : {"[1,]", "{\"a\" 1}", "[\"\xFF\"]", "[1}", "[[[[", "\"\\ud800\""}) {
    Reader reader(text);
    EXPECT_FALSE(reader.skip_value().ok()) << text;
  }
  // Openers and closers are equal in number here, and only the outermost pair doesn't match. A
  // plain depth counter would accept this, so the skip must remember the kind of each open
  // container.
  const std::string mismatched = std::string(100000, '[') + std::string(99999, ']') + "}";
  Reader unbalanced(mismatched);
  EXPECT_FALSE(unbalanced.skip_value().ok());
}

TEST(Reader, ABoundedSkipRefusesWhatNestsDeeperAndGivesTheTextItSkipped) {
  Reader reader(R"({"a": [[1], {"b": [2]}] , "c": [[[3]]], "d": "x"})");
  ASSERT_TRUE(reader.begin_object().ok());
  ASSERT_EQ(**reader.next_key(), "a");
  // The value is exactly three levels deep: the outer array, the object in it, and the array under
  // "b". The text returned leaves out the space before the comma.
  const auto text = reader.raw_value(3);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, R"([[1], {"b": [2]}])");
  ASSERT_EQ(**reader.next_key(), "c");
  const auto deep = reader.skip_value(2);
  ASSERT_FALSE(deep.ok());
  // Column 34 is the third opening bracket of "c", the first one beyond the limit of 2. The skip
  // stops there and doesn't go on to the end of the value.
  EXPECT_THAT(deep.error(), HasSubstr("column 34: arrays and objects nest deeper than 2 levels"));
  EXPECT_FALSE(reader.next_key().ok()) << "a refused value ends the reading";

  // A limit of 0 admits scalars only, and the blanks around the 7 are not part of the raw text.
  Reader scalar("  7 ");
  EXPECT_EQ(*scalar.raw_value(0), "7");
  EXPECT_TRUE(scalar.finish().ok());
  Reader container("[]");
  EXPECT_FALSE(container.skip_value(0).ok());
}

// The text is 1048576 opening brackets with no closing one. Bracket n is at column n, so an error
// at column 128 shows that parse stopped at the first level past 127, before it could recurse
// deeper or notice that the text is unclosed.
TEST(Reader, ReadValueOverTheLimitDoesNotRecurse) {
  const std::string deep(1 << 20, '[');
  const auto value = parse(deep);
  ASSERT_FALSE(value.ok());
  EXPECT_THAT(value.error(), HasSubstr("line 1, column 128: arrays and objects nest deeper"));
}

struct Layout {
  std::string name;
  Json value;
  std::string text;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class PrettyLayout : public ::testing::TestWithParam<Layout> {};

// The exact text fixes indentation and member order. Parsing it back then shows that nothing was
// lost; equal_unordered ignores order, so that second check alone would miss a reordering.
TEST_P(PrettyLayout, MatchesTheStateFileLayout) {
  EXPECT_EQ(pretty(GetParam().value), GetParam().text);
  const auto back = parse(GetParam().text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(equal_unordered(*back, GetParam().value));
}

// Each level is indented by two spaces, there is no newline at the end, and empty containers stay
// on one line even when nested. Only quotes, backslashes and control characters below 0x20 are
// escaped; 0x7F, the slash and non-ASCII text are written as they are. Most inputs come from
// Json::parse, the library's own parser, so the expected values don't depend on the parse function
// under test.
INSTANTIATE_TEST_SUITE_P(
    Values, PrettyLayout,
    ::testing::Values(
        Layout{"empty_object", Json::object(), "{}"}, Layout{"empty_array", Json::array(), "[]"},
        Layout{"scalars", Json::parse(R"({"a":null,"b":false,"c":12,"d":-3,"e":1.5})"),
               "{\n  \"a\": null,\n  \"b\": false,\n  \"c\": 12,\n  \"d\": -3,\n  \"e\": 1.5\n}"},
        Layout{"nested_empty_containers", Json::parse(R"({"list":[],"map":{},"inner":[[],{}]})"),
               "{\n  \"list\": [],\n  \"map\": {},\n  \"inner\": [\n    [],\n    {}\n  ]\n}"},
        Layout{"object_inside_array", Json::parse(R"({"args":[{"value":"-v"},{"param":"x"}]})"),
               "{\n  \"args\": [\n    {\n      \"value\": \"-v\"\n    },\n    {\n"
               "      \"param\": \"x\"\n    }\n  ]\n}"},
        Layout{"member_order_kept", Json::parse(R"({"z":1,"a":2})"), "{\n  \"z\": 1,\n  \"a\": 2\n}"},
        Layout{"unicode_as_utf8", Json("caf\xC3\xA9 \xF0\x9F\x98\x80 /"),
               "\"caf\xC3\xA9 \xF0\x9F\x98\x80 /\""},
        Layout{"escapes", Json(std::string("\" \\ \b \f \n \r \t \x01 \x1f \x7f")),
               "\"\\\" \\\\ \\b \\f \\n \\r \\t \\u0001 \\u001f \x7f\""},
        Layout{"large_unsigned", Json(UINT64_MAX), "18446744073709551615"}),
    [](const auto& test) { return test.param.name; });

TEST(Pretty, InvalidUtf8IsReplacedRatherThanThrown) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\xFFb" would
  // be read as one escape. The expected texts are split for the same reason. Their bytes EF BF BD
  // are U+FFFD, the replacement character.
  const Json value = std::string(
      "a\xFF"
      "b");
  EXPECT_EQ(pretty(value),
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_EQ(compact(value),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

// White space between tokens goes away, but the newline inside the string stays as an escape, so
// the output can't break across lines.
TEST(Compact, IsOneLine) {
  EXPECT_EQ(compact(Json::parse(R"({"a": [1, {"b": null}], "c": "\n"})")),
            R"({"a":[1,{"b":null}],"c":"\n"})");
}

struct Comparison {
  std::string name;
  std::string a;
  std::string b;
  bool equal;
};

void PrintTo(const Comparison& comparison, std::ostream* out) { *out << comparison.name; }

// The table cases run under the name Values/Equality, while the plain tests below are registered
// as Equality. A test filter has to allow for both.
class Equality : public ::testing::TestWithParam<Comparison> {};

// Compares in both directions because the answer must not depend on the order of the arguments.
// For {"a":1} and {"a":1,"b":1}, a check that only looks up the members of the first in the second
// would say equal one way round.
TEST_P(Equality, ComparesAsJsonValues) {
  const auto a = parse(GetParam().a);
  const auto b = parse(GetParam().b);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(equal_unordered(*a, *b), GetParam().equal);
  EXPECT_EQ(equal_unordered(*b, *a), GetParam().equal);
}

// Whole numbers and doubles are different values here, so 1 and 1.0 differ, while 1.0 and 1e0 are
// both doubles and match. 18446744073709551615 and -1 have the same 64 bits, so comparing them
// after a plain cast would wrongly call them equal.
INSTANTIATE_TEST_SUITE_P(
    Values, Equality,
    ::testing::Values(Comparison{"member_order_ignored", R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
                      Comparison{"nested_member_order_ignored", R"([{"x":{"p":1,"q":[1,2]},"y":null}])",
                                 R"([{"y":null,"x":{"q":[1,2],"p":1}}])", true},
                      Comparison{"array_order_counts", "[1,2]", "[2,1]", false},
                      Comparison{"array_length_counts", "[1,2]", "[1,2,3]", false},
                      Comparison{"missing_key", R"({"a":1})", R"({"b":1})", false},
                      Comparison{"extra_key", R"({"a":1})", R"({"a":1,"b":1})", false},
                      Comparison{"nested_value_differs", R"({"a":{"b":[1,{"c":true}]}})",
                                 R"({"a":{"b":[1,{"c":false}]}})", false},
                      Comparison{"whole_and_fraction_differ", "1", "1.0", false},
                      Comparison{"negative_whole_and_fraction_differ", "-1", "-1.0", false},
                      Comparison{"doubles_by_value", "1.0", "1e0", true},
                      Comparison{"doubles_differ", "1.5", "1.25", false},
                      Comparison{"zero_and_minus_zero", "0", "-0", true},
                      Comparison{"large_unsigned_vs_negative", "18446744073709551615", "-1", false},
                      Comparison{"string_vs_number", "\"1\"", "1", false},
                      Comparison{"null_vs_false", "null", "false", false},
                      Comparison{"empty_array_vs_object", "[]", "{}", false},
                      Comparison{"strings_exactly", "\"a\"", "\"A\"", false}),
    [](const auto& test) { return test.param.name; });

// Built directly, because parse stores a plain 5 as unsigned and would not give a signed 5 to
// compare with it.
TEST(Equality, MixedIntegerKindsCompareByValue) {
  EXPECT_TRUE(equal_unordered(Json(std::int64_t{5}), Json(std::uint64_t{5})));
  EXPECT_FALSE(equal_unordered(Json(std::int64_t{-5}), Json(std::uint64_t{5})));
}

// The second object is filled in reverse, so no key except by lookup finds its partner. Changing
// k50 from 50 to 51 keeps the size and the keys the same, which leaves the value as the only
// difference.
TEST(Equality, LargeObjectsInAnyOrder) {
  Json a = Json::object();
  Json b = Json::object();
  for (int i = 0; i < 100; ++i) a["k" + std::to_string(i)] = i;
  for (int i = 99; i >= 0; --i) b["k" + std::to_string(i)] = i;
  EXPECT_TRUE(equal_unordered(a, b));
  b["k50"] = 51;
  EXPECT_FALSE(equal_unordered(a, b));
}

// Wraps from the inside out: one level gives [] and three give [[[]]]. Anything below 1 also gives
// [], since the loop doesn't run.
Json deep_array(int levels) {
  Json value = Json::array();
  for (int i = 1; i < levels; ++i) {
    Json outer = Json::array();
    // Moving keeps each step cheap. A copy would duplicate the whole nest built so far on every
    // pass.
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// The value is built by hand because parse refuses this depth by default. Both equal_unordered and
// depth have to walk it without a stack frame per level.
TEST(Equality, DeepValuesWithoutRecursion) {
  const Json a = deep_array(100000);
  EXPECT_TRUE(equal_unordered(a, a));
  EXPECT_EQ(depth(a), 100000);
}

// string_member keeps a missing or non-string member apart from an empty string, and text_member
// replaces only the former with the fallback. So "e" stays "" even when "fallback" is given, and "
// a b \n" is not trimmed. An array or string that merely contains "s" has no members, so it gives
// nothing.
TEST(TextMember, GivesOnlyStringMembers) {
  const Json object{{"s", " a b \n"}, {"e", ""}, {"n", 5}, {"z", nullptr}};
  struct Case {
    Json value;
    std::string_view name;
    std::optional<std::string> string;
  };
  const Case cases[] = {
      {object, "s", " a b \n"},          {object, "e", ""},
      {object, "n", std::nullopt},       {object, "z", std::nullopt},
      {object, "missing", std::nullopt}, {Json::array({"s"}), "s", std::nullopt},
      {Json("s"), "s", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_member(c.value, c.name), c.string) << c.name;
    EXPECT_EQ(text_member(c.value, c.name), c.string.value_or("")) << c.name;
    EXPECT_EQ(text_member(c.value, c.name, "fallback"), c.string.value_or("fallback")) << c.name;
  }
}

TEST(Depth, CountsLevels) {
  EXPECT_EQ(depth(Json(1)), 0);
  EXPECT_EQ(depth(Json::array()), 1);
  // The deepest path counts: the outer object is 1, the array under "a" 2, the object in it 3 and
  // the empty array under "b" 4. The branch under "c" reaches only 2.
  EXPECT_EQ(depth(Json::parse(R"({"a":[1,{"b":[]}],"c":{}})")), 4);
  EXPECT_EQ(depth(*parse(nested_arrays(kMaxDepth))), kMaxDepth);
}

}  // namespace
}  // namespace orvanta::json
