// The longest piece of plain text that every match of a grep expression holds, so that a search
// can look for those bytes first and hand the expression only the lines that hold them.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::dev {

// The bytes every match of `pattern` contains, found conservatively: only characters written
// one after another at the top of the expression, none of them made optional or repeated,
// count; alternatives at the top, flag groups and quoted text give none. Empty when nothing is
// certain (always when `ignore_case`, since letters then stand for several bytes). The result
// never holds a line feed.
std::string required_literal(std::string_view pattern, bool ignore_case);

}  // namespace orvanta::dev
