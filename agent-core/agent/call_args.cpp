#include "agent/call_args.hpp"

namespace orvanta::agent {

Result<std::vector<std::string>> call_arg_texts(const json::Json& member) {
  std::vector<std::string> texts;
  if (member.is_null()) return texts;
  if (!member.is_array() || member.size() > kMaxCallArgs) {
    return fail("'args' is a list of at most " + std::to_string(kMaxCallArgs) + " arguments.");
  }
  texts.reserve(member.size());
  for (const json::Json& element : member) {
    texts.push_back(element.is_string() ? element.get<std::string>() : json::compact(element));
  }
  return texts;
}

}  // namespace orvanta::agent
