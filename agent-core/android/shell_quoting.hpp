// Putting values into a command line that the phone's shell reads: every text value sits inside
// single quotes, so the shell reads it back as exactly that text and never as shell syntax.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::android {

// The value between single quotes, each ' written as '\'' : it's becomes 'it'\''s'; the empty
// text becomes ''.
std::string shell_quote(std::string_view value);

// shell_quote for a value that a call gave in `name`. A NUL character would end the command
// line there and leave the quote open, so such a value is refused, never sent.
Result<std::string> quote_for_phone(std::string_view name, std::string_view value);

// A text for the phone's `input text` command: each % becomes \%, then each blank %s, then
// the whole goes through shell_quote. 50% off becomes '50\%%soff'.
std::string quote_input_text(std::string_view text);

// 1 to 255 characters, each an ASCII letter, digit, dot or underscore, at least one a dot and
// not all dots: com.example.app and a.b are package names; settings, a lone dot and
// com.example-app are not.
bool is_package_name(std::string_view text);

}  // namespace orvanta::android
