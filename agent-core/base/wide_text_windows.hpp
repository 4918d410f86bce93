// UTF-16 at the Win32 boundary: the conversions every Windows file of the program uses.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// UTF-8 to UTF-16; each invalid byte sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

}  // namespace orvanta
