// Reading a window command's arguments: each key must be there with its JSON type, or the bridge
// refuses the call with a text naming the key and the command.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::shell {

// The text the bridge refuses a call of an unknown command with.
std::string unknown_command_text(std::string_view command);

// The member `key` of `args` as a JSON string.
Result<std::string> text_argument(const json::Json& args, std::string_view key, std::string_view command);

// The members `keys` of `args` as JSON strings, in the order of `keys`; the first that is missing
// or not a string refuses the call.
Result<std::vector<std::string>> text_arguments(const json::Json& args,
                                                std::initializer_list<std::string_view> keys,
                                                std::string_view command);

// The member `key` of `args` as a JSON boolean.
Result<bool> switch_argument(const json::Json& args, std::string_view key, std::string_view command);

// The member `key` of `args` as a JSON string, or nothing when it is null or missing.
Result<std::optional<std::string>> optional_text_argument(const json::Json& args, std::string_view key,
                                                          std::string_view command);

}  // namespace orvanta::shell
