// Unicode text helpers. Text is UTF-8 in std::string; "characters" are Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::text {

bool is_valid_utf8(std::string_view bytes);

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
