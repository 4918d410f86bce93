// The path rules of the system the agent runs on: POSIX on Linux, Windows on Windows.
#pragma once

#include "platform/path_flavor.hpp"

namespace orvanta::platform {

const PathFlavor& host_path_flavor();

}  // namespace orvanta::platform
