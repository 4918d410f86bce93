#include "dev/call_args.hpp"

namespace orvanta::dev {
namespace {

using json::Json;

const Json* member(const Json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(name);
  return found == args.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::uint64_t> whole_number_arg(const Json& args, const char* name) {
  const Json* value = member(args, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A number read from text that is not negative comes as unsigned; one built in the program
  // may be a signed integer.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

bool true_arg(const Json& args, const char* name) {
  const Json* value = member(args, name);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace orvanta::dev
