// Shortening long texts for the cloud's AI. Every limit and count is in characters (Unicode scalar
// values), so a cut never splits a character; each note starts with the ellipsis U+2026.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace orvanta::text {

// The most characters of a text answer (text_result, truncate_text).
inline constexpr std::size_t kTextAnswerLimit = 50000;

// The text when it holds at most `max` characters. Otherwise the head form keeps the first `max`
// characters, then a line feed and "…[cut at {max} characters]"; the tail form (`tail` true) gives
// "…[{dropped} characters before cut]", a line feed and the last `max` characters.
std::string cut_text(std::string_view text, std::size_t max, bool tail);

// The text when it holds at most 50000 characters; otherwise its first 50000 characters, a line
// break and "…[truncated at 50000 characters]".
std::string truncate_text(std::string_view text);

// A tool answer handed over as text: the object with the one member `text`, holding the value as
// compact JSON cut by truncate_text.
json::Json text_result(const json::Json& value);

// Program output for the AI: the bytes decoded as UTF-8 (each maximal ill-formed subpart becomes
// U+FFFD), then, beyond `limit` characters, the first `limit` characters, a line break and
// "…[cut at {limit} characters]".
std::string cut_output(std::string_view bytes, std::size_t limit);

}  // namespace orvanta::text
