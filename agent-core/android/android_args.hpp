// Reading the arguments of an Android tool. `args` is normally an object; when it is anything
// else, every argument counts as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace orvanta::android {

// The member's text trimmed of Unicode white space; empty when it is absent or not a string.
std::string android_text_arg(const json::Json& args, std::string_view key);

// A whole number: an integer within the signed 64-bit range as it is; any other JSON number
// turned toward zero and held within that range (2.9 gives 2, 1e30 the maximum); none for an
// absent member, null, a string (also "12"), a boolean, an array or an object.
std::optional<std::int64_t> android_int_arg(const json::Json& args, std::string_view key);

// True only for the JSON value true.
bool android_flag_arg(const json::Json& args, std::string_view key);

}  // namespace orvanta::android
