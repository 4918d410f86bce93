#include "android/android_args.hpp"

#include <cmath>
#include <limits>

#include "base/text.hpp"

namespace orvanta::android {
namespace {

const json::Json* member(const json::Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

}  // namespace

std::string android_text_arg(const json::Json& args, std::string_view key) {
  return std::string(text::trim(json::text_member(args, key)));
}

std::optional<std::int64_t> android_int_arg(const json::Json& args, std::string_view key) {
  using Limits = std::numeric_limits<std::int64_t>;
  const json::Json* value = member(args, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto whole = value->get<std::uint64_t>();
    return whole > static_cast<std::uint64_t>(Limits::max()) ? Limits::max()
                                                             : static_cast<std::int64_t>(whole);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // 2^63 is exactly representable as a double; every double below it and above -2^63 fits.
  const double toward_zero = std::trunc(value->get<double>());
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (toward_zero >= kTwoTo63) return Limits::max();
  if (toward_zero < -kTwoTo63) return Limits::min();
  return static_cast<std::int64_t>(toward_zero);
}

bool android_flag_arg(const json::Json& args, std::string_view key) {
  const json::Json* value = member(args, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace orvanta::android
