// The path rules of the system the agent runs on: POSIX on Linux, Windows on Windows.
#pragma once

#include <string_view>
#include <vector>

#include "platform/path_flavor.hpp"

namespace orvanta::platform {

const PathFlavor& host_path_flavor();

// The names of a full path after its root (and on Windows its drive or share), in order.
std::vector<std::string_view> host_path_names(std::string_view path);

}  // namespace orvanta::platform
