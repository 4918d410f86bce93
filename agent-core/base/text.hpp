// Unicode text helpers. Text is UTF-8 in std::string; "characters" are Unicode scalar values.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::text {

// The UTF-8 rules, the one place they are written: a scalar value in its shortest form, no
// surrogates, nothing above U+10FFFF.

// One step of UTF-8 decoding at `pos` (pos < size). A well-formed sequence gives its scalar value
// and length; an ill-formed one gives U+FFFD, valid false and the length of its maximal subpart
// (at least 1), the longest prefix of a well-formed sequence found there.
struct Utf8Step {
  char32_t c;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos);

bool is_valid_utf8(std::string_view bytes);

// Checks UTF-8 text that arrives in pieces, where a sequence may be cut between two pieces.
class Utf8Checker {
 public:
  // False from the first ill-formed sequence on.
  bool add(std::string_view bytes);
  // True when every piece was well-formed and the last did not stop inside a sequence.
  bool complete() const { return ok_ && held_size_ == 0; }

 private:
  std::array<char, 4> held_{};  // the start of a sequence the next piece completes
  std::size_t held_size_ = 0;
  bool ok_ = true;
};

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// How many bytes at the end of `bytes` begin a well-formed UTF-8 sequence that stops before its
// end (0 to 3): what a reader of a stream holds back until the next chunk completes it.
std::size_t incomplete_utf8_tail(std::string_view bytes);

// The number of scalar values in valid UTF-8 text.
std::size_t char_count(std::string_view utf8);

// The first (last) `n` scalar values of valid UTF-8 text, or the whole text when it is shorter.
std::string_view first_chars(std::string_view utf8, std::size_t n);
std::string_view last_chars(std::string_view utf8, std::size_t n);

// Reads the scalar value that starts at byte `pos` (pos < size) and moves `pos` past it. An
// ill-formed sequence there reads as U+FFFD and `pos` moves past its maximal subpart, as
// decode_utf8_lossy does.
char32_t next_char(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

// True for a code point with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// Removes Unicode white space at both ends.
std::string_view trim(std::string_view utf8);

// The text between single quotes, as every refusal quotes a name or a path.
std::string in_quotes(std::string_view text);

// True when the text holds a control character (Unicode general category Cc).
bool has_control_char(std::string_view utf8);

// True for a control character: U+0000 to U+001F and U+007F to U+009F (general category Cc).
constexpr bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The first `n` characters of the text that are not control characters; dropped characters do
// not count towards `n`.
std::string printable_prefix(std::string_view utf8, std::size_t n);

// Full Unicode lower-casing (root locale, with the final sigma).
std::string to_lower(std::string_view utf8);

// Full Unicode upper-casing (root locale): ß becomes SS, ı becomes I.
std::string to_upper(std::string_view utf8);

}  // namespace orvanta::text
