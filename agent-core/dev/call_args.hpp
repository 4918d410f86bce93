// Reading the members of a developer tool call's `args`: a member of the wrong JSON kind counts
// as missing, and `args` that is not an object has no members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace orvanta::dev {

// (A member that is a JSON string: json::string_member.)

// The member when it is a whole number: an integer that is not negative.
std::optional<std::uint64_t> whole_number_arg(const json::Json& args, const char* name);

// True only when the member is the JSON value true.
bool true_arg(const json::Json& args, const char* name);

}  // namespace orvanta::dev
