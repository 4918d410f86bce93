#include <unistd.h>

#include <array>
#include <cstring>

#include "device_name.hpp"

namespace orvanta::shell {

std::optional<std::string> host_name() {
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

}  // namespace orvanta::shell
