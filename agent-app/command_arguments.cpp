#include "command_arguments.hpp"

#include <utility>

namespace orvanta::shell {

namespace {

const json::Json* member(const json::Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::string needs_text(std::string_view command, std::string_view key, std::string_view what) {
  return "The command `" + std::string(command) + "` needs `" + std::string(key) + "` as " +
         std::string(what) + ".";
}

}  // namespace

std::string unknown_command_text(std::string_view command) {
  return "Orvanta Agent has no command `" + std::string(command) + "`.";
}

Result<std::string> text_argument(const json::Json& args, std::string_view key, std::string_view command) {
  const json::Json* value = member(args, key);
  if (value == nullptr || !value->is_string()) return fail(needs_text(command, key, "a text"));
  return value->get<std::string>();
}

Result<std::vector<std::string>> text_arguments(const json::Json& args,
                                                std::initializer_list<std::string_view> keys,
                                                std::string_view command) {
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (const std::string_view key : keys) {
    ASSIGN_OR_RETURN(std::string text, text_argument(args, key, command));
    texts.push_back(std::move(text));
  }
  return texts;
}

Result<bool> switch_argument(const json::Json& args, std::string_view key, std::string_view command) {
  const json::Json* value = member(args, key);
  if (value == nullptr || !value->is_boolean()) return fail(needs_text(command, key, "true or false"));
  return value->get<bool>();
}

Result<std::optional<std::string>> optional_text_argument(const json::Json& args, std::string_view key,
                                                          std::string_view command) {
  const json::Json* value = member(args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(needs_text(command, key, "a text or null"));
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace orvanta::shell
