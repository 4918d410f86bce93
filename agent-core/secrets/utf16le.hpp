// The link secret's stored form: its text as UTF-16 little-endian code units, without a
// terminator. Each conversion makes its result in one allocation of the exact size, so that no
// copy of the secret is left behind by growth.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::secrets {

// The UTF-16 little-endian bytes of UTF-8 text; nullopt when the text is not valid UTF-8.
std::optional<std::string> encode_utf16le(std::string_view utf8);

// UTF-8 text from UTF-16 little-endian bytes; nullopt for an odd number of bytes or an invalid
// sequence.
std::optional<std::string> decode_utf16le(std::string_view bytes);

}  // namespace orvanta::secrets
