#include "device_name.hpp"

#include "base/text.hpp"

namespace orvanta::shell {

namespace {

bool usable_name(const std::optional<std::string>& name) {
  return name && text::is_valid_utf8(*name) && !text::trim(*name).empty();
}

}  // namespace

std::string decide_device_name(const std::optional<std::string>& computer_name,
                               const std::optional<std::string>& host_name) {
  if (usable_name(computer_name)) return *computer_name;
  if (usable_name(host_name)) return *host_name;
  return std::string(kFallbackDeviceName);
}

}  // namespace orvanta::shell
