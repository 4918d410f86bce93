// The argument list a call hands to the program it runs (program_run, skill_run).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::agent {

// The most arguments a call's `args` list may hold.
inline constexpr std::size_t kMaxCallArgs = 30;

// The argument list of a call: the member `args` of the call's `args` (null when absent).
// Null gives no arguments; an array of at most 30 gives one text per element (a string as it
// is, anything else as its compact JSON); anything else fails with the argument-list sentence.
Result<std::vector<std::string>> call_arg_texts(const json::Json& member);

}  // namespace orvanta::agent
